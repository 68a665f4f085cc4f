#include "desktop/diagnostics/diag_session/session_recorder.hpp"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "common/log/testing.hpp"
#include "desktop/bridge/serial_link/link_ops.hpp"
#include "desktop/bridge/serial_link/testing/bridge_on_pty.hpp"
#include "desktop/bridge/serial_status/testing/local_figures.hpp"
#include "desktop/diagnostics/diag_session/testing/phone_app_stand_in.hpp"
#include "testing/eventually.hpp"
#include "testing/fake_clock.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::diag_session {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vokta::testing::eventually;
using testing::PhoneAppStandIn;
using testing::ReportAnswer;

std::vector<std::string> lines_of(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The sampler's wait, released one sample at a time; each sample moves the fake clock a second.
class SampleGate {
public:
    explicit SampleGate(vokta::testing::FakeMonotonicClock& clock) : clock_(clock) {}
    bool wait(DiagStopSignal& signal, std::chrono::nanoseconds period) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (signal.stopped()) return true;
            if (permits_ > 0) {
                --permits_;
                clock_.advance(period);
                return false;
            }
            released_.wait_for(lock, 2ms);
        }
    }
    void release(int samples) {
        {
            const std::scoped_lock lock(mutex_);
            permits_ += samples;
        }
        released_.notify_all();
    }

private:
    vokta::testing::FakeMonotonicClock& clock_;
    std::mutex mutex_;
    std::condition_variable released_;
    int permits_ = 0;
};

class RecorderTest : public ::testing::Test {
protected:
    RecorderServices services(bool with_phone = true, bool with_folder = true) {
        RecorderServices s;
        if (with_phone) {
            s.phone = [this] { return phone_; };
        }
        if (with_folder) {
            s.app_data = scratch_.path();
        }
        s.app_version = "1.2.3";
        s.clock = &local_.clock;
        s.wall = &wall_;
        s.wait = [this](DiagStopSignal& signal, std::chrono::nanoseconds period) { return gate_.wait(signal, period); };
        s.figures.emplace(local_.figures());
        return s;
    }
    fs::path run_file() const { return scratch_.path() / "logs" / "diag" / "serial-20261216-190000.jsonl"; }
    std::size_t samples(const DiagSessionRecorder& recorder) const {
        const auto replay = recorder.replay();
        return replay ? replay->samples.size() : 0;
    }

    vokta::testing::ScratchFolder scratch_;
    serial_status::testing::LocalFigures local_;
    vokta::testing::FakeWallClock wall_{std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + 19h};
    SampleGate gate_{local_.clock};
    std::shared_ptr<PhoneAppStandIn> phone_ = std::make_shared<PhoneAppStandIn>(local_.arrivals);
};

TEST_F(RecorderTest, AStopWithinTheFirstSecondLeavesHeadAndSummaryOnly) {
    DiagSessionRecorder recorder(services());
    EXPECT_EQ(recorder.replay(), std::nullopt);
    recorder.start("aoa", std::nullopt);
    recorder.start("serial", "/dev/ttyUSB0");  // ignored while a run is active
    ASSERT_TRUE(eventually([&] { return lines_of(run_file()).size() == 1; }));
    recorder.stop();
    const auto lines = lines_of(run_file());
    ASSERT_EQ(lines.size(), 2U);
    const json::Value head = json::parse(lines[0]).value();
    EXPECT_EQ(head["type"], "run_head");
    EXPECT_EQ(head["head"]["hidTransport"], "aoa");
    EXPECT_TRUE(head["head"]["port"].is_null());
    EXPECT_TRUE(head["head"]["fwVersion"].is_null());
    EXPECT_EQ(head["head"]["dataRoute"], "esp32Usb");
    EXPECT_EQ(head["head"]["cursorEffectiveHz"], 125);
    EXPECT_EQ(head["head"]["maxBatchBytes"], 256);
    EXPECT_EQ(head["head"]["runId"], "20261216-190000");
    const json::Value summary = json::parse(lines[1]).value();
    EXPECT_EQ(summary["type"], "run_summary");
    EXPECT_EQ(summary["summary"]["samples"], 0);
    EXPECT_TRUE(summary["summary"]["arrivalContinuousTotals"].is_null());
    EXPECT_EQ(phone_->requests(), (std::vector<std::string>{"CDIAGREQ reset 20261216-190000 hz=125",
                                                            "CDIAGREQ report 20261216-190000 hz=125"}));
    const auto replay = recorder.replay();
    ASSERT_TRUE(replay && replay->summary);
    EXPECT_EQ(replay->head.hid_transport, "aoa");
    EXPECT_EQ(replay->path, run_file().string());
}

TEST_F(RecorderTest, TheFirstSampleMeasuresItsDeltasFromTheStart) {
    DiagSessionRecorder recorder(services());
    recorder.start("aoa", std::nullopt);
    local_.census.ticks = 100;
    local_.census.generated_by_tick = 70;
    local_.census.motion_in = 90;
    gate_.release(1);
    ASSERT_TRUE(eventually([&] { return samples(recorder) == 1; }));
    const auto replay = recorder.replay();
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->summary, std::nullopt) << "no summary while the run records";
    const DiagSample& first = replay->samples.at(0);
    EXPECT_EQ(first.at_secs, 1.0);
    EXPECT_EQ(first.ticks_delta, 100U);
    EXPECT_EQ(first.generated_by_tick_delta, 70U);
    EXPECT_EQ(first.motion_in_delta, 90U);
    EXPECT_TRUE(first.continuous_movement) << "125 Hz over the first second expects 125 ticks";
    ASSERT_TRUE(eventually([&] { return lines_of(run_file()).size() == 2; }));
    const std::string line = lines_of(run_file())[1];
    EXPECT_TRUE(line.starts_with(R"({"sample":{"arrival":)")) << line;
    EXPECT_TRUE(line.ends_with(R"(,"type":"sample"})")) << line;
    recorder.stop();
}

TEST_F(RecorderTest, AWindowReportIsCarriedByOneSampleOnly) {
    DiagSessionRecorder recorder(services(true, false));
    recorder.start("aoa", std::nullopt);
    ASSERT_TRUE(local_.arrivals.accept(R"({"kind":"window","packets":10})"));
    ASSERT_TRUE(local_.arrivals.accept(R"({"kind":"window","packets":12})"));
    gate_.release(1);
    ASSERT_TRUE(eventually([&] { return samples(recorder) == 1; }));
    gate_.release(1);
    ASSERT_TRUE(eventually([&] { return samples(recorder) == 2; }));
    const auto replay = recorder.replay();
    ASSERT_TRUE(replay->samples[0].arrival);
    EXPECT_EQ(replay->samples[0].arrival->packets, 12U);
    EXPECT_FALSE(replay->samples[1].arrival);
    recorder.stop();
}

TEST_F(RecorderTest, AnHourOfSamplesKeepsTheNewest3600) {
    DiagSessionRecorder recorder(services(true, false));
    recorder.start("aoa", std::nullopt);
    gate_.release(3700);
    ASSERT_TRUE(eventually([&] {
        const auto replay = recorder.replay();
        return replay && !replay->samples.empty() && replay->samples.back().at_secs == 3700.0;
    }));
    EXPECT_EQ(recorder.replay()->samples.size(), ring_capacity);
    EXPECT_EQ(recorder.replay()->samples.front().at_secs, 101.0);
    recorder.stop();
    EXPECT_EQ(recorder.replay()->summary->samples, ring_capacity);
    EXPECT_EQ(recorder.replay()->path, std::nullopt);
}

struct ReportCase {
    const char* name;
    ReportAnswer answer;
    bool taken;
};

class RecorderReportTest : public RecorderTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(RecorderReportTest, OnlyATimelyReportForThisRunBecomesTheRunReport) {
    phone_->answer_with(GetParam().answer, R"("secs":0.5,"packets":60,"targetHz":125.0)");
    DiagSessionRecorder recorder(services(true, false));
    recorder.start("aoa", std::nullopt);
    recorder.stop();
    const auto summary = recorder.replay()->summary;
    EXPECT_EQ(summary->arrival_run.has_value(), GetParam().taken);
    EXPECT_EQ(summary->wire_loss.has_value(), GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(Answers, RecorderReportTest,
                         ::testing::Values(ReportCase{"in_time", ReportAnswer::in_time, true},
                                           ReportCase{"late", ReportAnswer::late, false},
                                           ReportCase{"for_another_run", ReportAnswer::other_run, false}),
                         [](const auto& report_case) { return std::string(report_case.param.name); });

TEST_F(RecorderTest, WithoutACursorLinkTheRunHasNoRouteAndAsksNothing) {
    log::testing::CapturedLog log;
    DiagSessionRecorder recorder(services(false, false));
    recorder.start("aoa", std::nullopt);
    recorder.stop();
    const auto replay = recorder.replay();
    EXPECT_EQ(replay->head.data_route, "unknown");
    EXPECT_EQ(replay->head.cursor_effective_hz, 0U);
    EXPECT_EQ(replay->summary->tick_checks.expected_ticks, std::nullopt);
    EXPECT_TRUE(phone_->requests().empty());
    const auto stopped = log.find("diag session recording stopped");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->field("run"), "20261216-190000");
}

TEST_F(RecorderTest, ARefusedRequestIsWarnedAndTheRunGoesOn) {
    log::testing::CapturedLog log;
    phone_->refuse_with("no_peer");
    DiagSessionRecorder recorder(services(true, false));
    recorder.start("aoa", std::nullopt);
    recorder.stop();
    EXPECT_TRUE(log.find("diag arrival reset request failed: no_peer"));
    EXPECT_TRUE(log.find("diag arrival report request failed: no_peer"));
    EXPECT_TRUE(recorder.replay()->summary);
}

TEST(RecorderBridgeTest, ARunOverTheBridgeNamesItsPortAndFirmware) {
    vokta::testing::bridge_firmware::BridgeFirmware firmware;
    auto registry = vokta::serial_link::testing::registry_for(firmware);
    auto link = serial_link::open_bridge_port(*registry, firmware.port_path());
    ASSERT_TRUE(link) << link.error();
    ASSERT_TRUE(serial_link::ping(**link, 5s)) << "the handshake names the firmware";
    serial_status::testing::LocalFigures local;
    RecorderServices services;
    services.links = registry;
    services.figures.emplace(local.figures());
    DiagSessionRecorder recorder(std::move(services));
    recorder.start("serial", std::nullopt);
    recorder.stop();
    const auto replay = recorder.replay();
    EXPECT_EQ(replay->head.hid_transport, "serial");
    EXPECT_EQ(replay->head.port, firmware.port_path());
    EXPECT_EQ(replay->head.fw_version, "1.0.0");
    EXPECT_TRUE(replay->head.touch_move_hz.has_value());
    serial_link::close_active(*registry);
}

}  // namespace
}  // namespace vokta::diag_session
