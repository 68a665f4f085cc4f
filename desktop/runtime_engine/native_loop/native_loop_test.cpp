#include "desktop/runtime_engine/native_loop/native_loop.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/log/testing.hpp"
#include "desktop/runtime_engine/native_loop/testing/loop_rig.hpp"
#include "testing/case_names.hpp"

namespace vokta::runtime_engine::native_loop {
namespace {

using namespace std::chrono_literals;
using platform::WaitOutcome;
using testing::LoopRig;
using testing::WaitResult;

constexpr std::uint16_t key_a = 0x1E;

engine_bridge::events::TraceEvent numbered(std::size_t n) {
    return engine_bridge::events::TraceEvent{std::make_shared<json::Value>(json::Value::object()),
                                             "k" + std::to_string(n)};
}

struct BatchCase {
    const char* name;
    std::size_t records;
    std::optional<std::size_t> stop_at;  // the record whose routing posts a stop
    std::size_t routed;
    // Queue depth when the first record of each pass is routed: one pass per 64 records.
    std::vector<std::size_t> depth_at_pass_start;
    std::size_t waits;
    friend void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }
};

class NativeLoopBatches : public ::testing::TestWithParam<BatchCase> {};

TEST_P(NativeLoopBatches, RoutesAtMost64RecordsPerPassAndStopsMidBatch) {
    const BatchCase& c = GetParam();
    LoopRig rig;
    for (std::size_t i = 1; i <= c.records; ++i) {
        rig.push(numbered(i));
    }
    std::vector<std::string> routed;
    std::vector<std::size_t> depths;
    rig.app_->writer->on_event = [&](const testing::EventTraceWriter::Entry& entry) {
        if (!entry.name.starts_with("k")) {
            return;
        }
        routed.push_back(entry.name);
        if ((routed.size() - 1) % engine_bridge::EngineInputQueue::drain_limit == 0) {
            depths.push_back(rig.queue_->size());
        }
        if (c.stop_at && routed.size() == *c.stop_at) {
            rig.stop();
        }
    };
    log::testing::CapturedLog log;
    rig.run([&](std::size_t, std::optional<router::Instant>) -> WaitResult {
        rig.stop();
        return WaitOutcome::Signaled;
    });

    ASSERT_EQ(routed.size(), c.routed);
    EXPECT_EQ(routed.back(), "k" + std::to_string(c.routed));
    EXPECT_EQ(depths, c.depth_at_pass_start);
    EXPECT_EQ(rig.deadlines_.size(), c.waits);
    EXPECT_TRUE(rig.queue_->closed());
    EXPECT_EQ(log.find_all("runtime engine thread down (native)").size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Cases, NativeLoopBatches,
                         ::testing::Values(BatchCase{"flood_of_200", 200, std::nullopt, 200, {136, 72, 8, 0}, 1},
                                           BatchCase{"stop_in_a_full_batch", 64, 3, 3, {0}, 0},
                                           BatchCase{"stop_leaves_later_passes_queued", 200, 3, 3, {136}, 0}),
                         case_names::by_name);

// Motion paced by the passthrough owner's 8 ms gate: the second batch, 2 ms after the first
// flush, waits for the gate.
enum class DuringGateWait : std::uint8_t { deadline_passes, motion_then_key };

struct GateCase {
    const char* name;
    DuringGateWait action;
    bool woken_by_motion;
    bool woken_by_key;
    std::size_t passthrough_motions;
    friend void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }
};

class NativeLoopGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(NativeLoopGate, HeldBatchWaitsForTheGateUnlessAKeyComes) {
    const GateCase& c = GetParam();
    LoopRig rig;
    const router::Instant start = rig.now();
    rig.push(router::testing::load_event(json::Value::array({"mouse"})));
    rig.push_motion(3);
    std::optional<bool> by_motion;
    std::optional<bool> by_key;
    rig.run([&](std::size_t index, std::optional<router::Instant> deadline) -> WaitResult {
        if (index == 0) {
            rig.clock_.monotonic.advance(2ms);
            rig.push_motion(4);
            return WaitOutcome::Signaled;
        }
        if (index == 1) {
            EXPECT_EQ(deadline, start + 8ms);
            if (c.action == DuringGateWait::deadline_passes) {
                rig.clock_.monotonic.set(*deadline);
                return WaitOutcome::TimedOut;
            }
            (void)rig.woken();  // the earlier pushes left the event set; a real sleep would have taken it
            rig.push_motion(5);
            by_motion = rig.woken();
            rig.push_key(key_a, true);
            by_key = rig.woken();
            return WaitOutcome::Signaled;
        }
        rig.stop();
        return WaitOutcome::Signaled;
    });

    ASSERT_GE(rig.deadlines_.size(), 2U);
    EXPECT_EQ(rig.deadlines_[0], std::nullopt);
    if (c.action == DuringGateWait::motion_then_key) {
        EXPECT_EQ(by_motion, c.woken_by_motion);
        EXPECT_EQ(by_key, c.woken_by_key);
    }
    EXPECT_EQ(rig.host_->motions.size(), c.passthrough_motions);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NativeLoopGate,
    ::testing::Values(GateCase{"deadline_passes", DuringGateWait::deadline_passes, false, false, 2},
                      GateCase{"key_wakes_early", DuringGateWait::motion_then_key, false, true, 2}),
    case_names::by_name);

struct StatsCase {
    const char* name;
    bool trace_on;
    std::vector<std::chrono::milliseconds> sleeps;
    std::size_t records;
    friend void PrintTo(const StatsCase& c, std::ostream* os) { *os << c.name; }
};

class NativeLoopStats : public ::testing::TestWithParam<StatsCase> {};

TEST_P(NativeLoopStats, StatsRecordAtMostOncePerSecondWhileTracing) {
    const StatsCase& c = GetParam();
    LoopRig rig;
    rig.io_log = c.trace_on;
    rig.run([&](std::size_t index, std::optional<router::Instant>) -> WaitResult {
        if (index == c.sleeps.size()) {
            rig.stop();
            return WaitOutcome::Signaled;
        }
        rig.clock_.monotonic.advance(c.sleeps[index]);
        return WaitOutcome::TimedOut;
    });

    const auto records = rig.app_->writer->named("native_input_stats");
    ASSERT_EQ(records.size(), c.records);
    for (const json::Value& record : records) {
        EXPECT_EQ(record.size(), 31U);
        EXPECT_EQ(record.at("timerDegradedWaits"), 0U);
    }
    if (!records.empty()) {
        // Every sleep before the first record ended in a wake; the counter restarts after it.
        EXPECT_EQ(records.front().at("wakes"), 3U);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NativeLoopStats,
                         ::testing::Values(StatsCase{"first_after_a_second", true, {500ms, 400ms, 200ms}, 1},
                                           StatsCase{"not_before_a_second", true, {500ms, 499ms}, 0},
                                           StatsCase{
                                               "a_second_apart", true, {500ms, 400ms, 200ms, 500ms, 499ms, 1ms}, 2},
                                           StatsCase{"nothing_while_trace_off", false, {2000ms, 2000ms, 2000ms}, 0}),
                         case_names::by_name);

struct HeaderCase {
    const char* name;
    bool trace_at_start;
    std::vector<bool> switches;  // each followed by an IoLogChanged event
    std::size_t headers;
    friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }
};

class NativeLoopHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(NativeLoopHeader, EveryTraceSwitchedOnGetsTheSessionHeader) {
    const HeaderCase& c = GetParam();
    LoopRig rig;
    rig.io_log = c.trace_at_start;
    rig.run([&](std::size_t index, std::optional<router::Instant>) -> WaitResult {
        if (index == c.switches.size()) {
            rig.stop();
        } else {
            rig.io_log = c.switches[index];
            rig.push(engine_bridge::events::IoLogChanged{});
        }
        return WaitOutcome::Signaled;
    });

    const auto headers = rig.app_->writer->named("native_session");
    ASSERT_EQ(headers.size(), c.headers);
    for (const json::Value& header : headers) {
        EXPECT_EQ(json::to_string(header),
                  R"({"appCursorEsp32Hz":60,"appCursorLanHz":125,"build":"0.10.3100","hiResTimer":true,)"
                  R"("inputPath":"native","session":7,"timerLease":)" +
                      std::string(header.at("timerLease").get<bool>() ? "true" : "false") + "}");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NativeLoopHeader,
                         ::testing::Values(HeaderCase{"on_from_start", true, {true}, 1},
                                           HeaderCase{"switched_on_later", false, {true}, 1},
                                           HeaderCase{"on_off_on", false, {true, false, true}, 2},
                                           HeaderCase{"never_on", false, {false}, 0}),
                         case_names::by_name);

TEST(NativeLoopFault, WaitErrorCancelsEverythingAndEndsTheThread) {
    LoopRig rig;
    log::testing::CapturedLog log;
    rig.run([&](std::size_t, std::optional<router::Instant>) -> WaitResult {
        return std::unexpected(platform::Error{5, "WAIT_FAILED: access denied"});
    });

    const auto cancels = rig.app_->writer->named("native_cancel");
    ASSERT_EQ(cancels.size(), 1U);
    EXPECT_EQ(json::to_string(cancels[0]), R"({"reasons":["engine_fault"],"scope":"all"})");
    const auto warning = log.find("native engine wait failed: WAIT_FAILED: access denied");
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->level, log::Level::Warn);
    EXPECT_EQ(warning->field("session"), "7");
    // The queue closes with the thread, so later deliveries are refused instead of piling up.
    EXPECT_EQ(rig.queue_->push_input(engine_bridge::events::HidSessionChanged{}, 0),
              std::unexpected(engine_bridge::PushRefusal::Closed));
    EXPECT_EQ(rig.target_.with_state([](auto& state) { return state.queue; }), nullptr);
}

struct AdmissionCase {
    const char* name;
    bool loaded;
    std::optional<engine_bridge::ControlScope> control_mid_batch;  // posted while the batch is handled
    std::uint64_t rejected_after_cancel;
    std::uint64_t dropped_before_config;
    friend void PrintTo(const AdmissionCase& c, std::ostream* os) { *os << c.name; }
};

class NativeLoopAdmission : public ::testing::TestWithParam<AdmissionCase> {};

TEST_P(NativeLoopAdmission, BarriersAndMissingConfigurationKeepNativeRecordsOut) {
    const AdmissionCase& c = GetParam();
    LoopRig rig;
    if (c.loaded) {
        rig.push(router::testing::load_event(json::Value::array({"keyboard", "mouse"})));
    }
    rig.push(numbered(1));
    rig.push_key(key_a, true);
    rig.push_motion(9);
    rig.app_->writer->on_event = [&](const testing::EventTraceWriter::Entry& entry) {
        if (entry.name == "k1" && c.control_mid_batch) {
            rig.queue_->post_control(*c.control_mid_batch, engine_bridge::ControlReason::focus_lost);
        }
    };
    rig.run([&](std::size_t index, std::optional<router::Instant>) -> WaitResult {
        if (index == 0) {
            rig.clock_.monotonic.advance(stats_period);
            return WaitOutcome::TimedOut;
        }
        rig.stop();
        return WaitOutcome::Signaled;
    });
    const auto stats = rig.app_->writer->named("native_input_stats");
    ASSERT_EQ(stats.size(), 1U);
    EXPECT_EQ(stats[0].at("rejectedAfterCancel"), c.rejected_after_cancel);
    EXPECT_EQ(stats[0].at("droppedBeforeConfig"), c.dropped_before_config);
}

INSTANTIATE_TEST_SUITE_P(Cases, NativeLoopAdmission,
                         ::testing::Values(AdmissionCase{"before_configuration", false, std::nullopt, 0, 2},
                                           AdmissionCase{"mouse_control_rejects_only_the_motion", true,
                                                         engine_bridge::ControlScope::mouse, 1, 0},
                                           AdmissionCase{"all_control_rejects_both", true,
                                                         engine_bridge::ControlScope::all, 2, 0},
                                           AdmissionCase{"no_control", true, std::nullopt, 0, 0}),
                         case_names::by_name);

enum class Ending : std::uint8_t { stop_control, closed_queue, wait_error };

struct EndingCase {
    const char* name;
    Ending ending;
    friend void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }
};

class NativeLoopEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(NativeLoopEnding, EveryEndingLiftsHeldKeysAndDetaches) {
    LoopRig rig;
    rig.push(router::testing::load_event(json::Value::array({"keyboard"})));
    rig.push_key(key_a, true);
    bool attached = false;
    rig.run([&](std::size_t, std::optional<router::Instant>) -> WaitResult {
        attached = rig.target_.with_state([](auto& state) { return state.queue; }) == rig.queue_;
        switch (GetParam().ending) {
            case Ending::stop_control: rig.stop(); break;
            case Ending::closed_queue: rig.queue_->close(); break;
            case Ending::wait_error: return std::unexpected(platform::Error{6, "unexpected wait result 0x102"});
        }
        return WaitOutcome::Signaled;
    });
    // The all-zero keyboard report of the release.
    ASSERT_FALSE(rig.host_->keyboard.empty());
    EXPECT_EQ(rig.host_->keyboard.back(), 0U);
    EXPECT_EQ(rig.ui_discards, 1);
    EXPECT_TRUE(attached);
    EXPECT_TRUE(rig.queue_->closed());
    EXPECT_EQ(rig.target_.with_state([](auto& state) { return state.queue; }), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, NativeLoopEnding,
                         ::testing::Values(EndingCase{"stop_control", Ending::stop_control},
                                           EndingCase{"closed_queue", Ending::closed_queue},
                                           EndingCase{"wait_error", Ending::wait_error}),
                         case_names::by_name);

}  // namespace
}  // namespace vokta::runtime_engine::native_loop
