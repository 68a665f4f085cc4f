// The HID worker's performance record: what one report adds, when a flush writes a line, and the
// line itself; then a session that logs its performance and one that does not.
#include "desktop/usb/hid_session/worker_perf.hpp"

#include "desktop/diagnostics/diag_session/diag_events.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "desktop/usb/hid_session/session_test_support.hpp"

namespace vokta::hid_session {
namespace {

using namespace std::chrono_literals;

const Instant t0 = Instant(10h);

PerfSend sent(std::uint16_t kind, MoveClass move_class, std::chrono::microseconds waited,
              std::chrono::microseconds took, GateVerdict verdict = GateVerdict::ungated, Instant start = t0) {
    return PerfSend{kind, move_class, verdict, start - waited, start, start + took, 1};
}

json::Value metric(const std::string& line, const std::string& name) {
    return json::parse(line)->at("metrics").at(name);
}

TEST(WorkerPerfRecord, OneReportCountsUnderItsKindAndPhaseWithItsOverruns) {
    WorkerPerfRecord r;
    note_report(r, sent(touch_report_kind, MoveClass::down, 1000us, 2999us));
    note_report(r, sent(keyboard_report_kind, MoveClass::other, 5000us, 3000us));
    auto retried = sent(mouse_report_kind, MoveClass::other, 999us, 0us);
    retried.attempts = 3;
    note_report(r, retried);

    EXPECT_EQ(r.reports, 3u);
    EXPECT_EQ(r.reports_by, (std::array<std::uint64_t, kPerfKinds>{1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(r.queue_wait_over, (std::array<std::uint64_t, 3>{2, 1, 1}));
    EXPECT_EQ(r.send_over, (std::array<std::uint64_t, 3>{2, 1, 0}));
    EXPECT_EQ(r.retry_attempts, 2u);
    EXPECT_EQ(r.queue_wait.total, Micros128(6999));
    EXPECT_EQ(r.queue_wait.max, Micros128(5000));
    EXPECT_EQ(r.queue_wait_by[static_cast<std::size_t>(PerfKind::touch_down)].count, 1u);
    EXPECT_EQ(r.send_by[static_cast<std::size_t>(PerfKind::touch)].total, Micros128(2999));
}

TEST(WorkerPerfRecord, GatedMovesAreNormalOrBarrierAndNormalOnesAreSpaced) {
    WorkerPerfRecord r;
    note_report(r, sent(touch_report_kind, MoveClass::move, 0us, 0us, GateVerdict::move, t0));
    note_report(r, sent(touch_report_kind, MoveClass::move, 0us, 0us, GateVerdict::barrier_move, t0 + 700us));
    note_report(r, sent(touch_report_kind, MoveClass::move, 0us, 0us, GateVerdict::move, t0 + 1000us));
    note_report(r, sent(touch_report_kind, MoveClass::move, 0us, 0us, GateVerdict::move, t0 + 2500us));
    note_report(r, sent(touch_report_kind, MoveClass::move, 0us, 0us, GateVerdict::ungated, t0 + 9000us));
    EXPECT_EQ(r.normal_moves, 3u);
    EXPECT_EQ(r.barrier_moves, 1u);
    EXPECT_EQ(r.move_spacing.count, 2u);
    EXPECT_EQ(r.move_spacing.total, Micros128(2500));
    EXPECT_EQ(r.last_normal_move_at, t0 + 2500us);

    // A move spacing of 2500 µs over 2 moves.
    const std::string line = perf_line(r, {}, 0, "t");
    EXPECT_EQ(metric(line, "hid.worker.move.spacing.ms"),
              json::parse(R"({"avg":1.25,"count":2,"max":1.5,"total":2.5})").value());
}

TEST(WorkerPerfRecord, SchedulerCountersMoveInByWhatTheyGrew) {
    WorkerPerfRecord r;
    SchedulerCounters seen;
    SchedulerCounters now{.moves_replaced = 4, .mouse_merged = 2, .gate_waits = 7};
    take_scheduler_counters(r, now, seen);
    now.moves_replaced = 5;
    now.stop_cancelled_moves = 3;
    take_scheduler_counters(r, now, seen);
    EXPECT_EQ(r.replaced_moves, 5u);
    EXPECT_EQ(r.mouse_merged, 2u);
    EXPECT_EQ(r.gate_waits, 7u);
    EXPECT_EQ(r.cancelled_moves, 3u);
}

TEST(WorkerPerfLine, FortyNineMetricsSortedWithIntegerCountsAndRoundedTimes) {
    WorkerPerfRecord r;
    r.queue_wait.add(1us);
    r.queue_wait.add(0us);
    r.queue_wait.add(1234us);
    r.reports_by[static_cast<std::size_t>(PerfKind::keyboard)] = 5;
    r.degraded_waits = 9;
    r.drop_depth_count = 3;
    r.drop_depth_total = 50;
    r.drop_depth_max = 20;
    const std::string line = perf_line(r, MailboxReading{3, 17}, 4, "2026-12-16T10:00:00.5Z");

    const auto parsed = json::parse(line);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->at("kind"), "runtime-perf");
    EXPECT_EQ(parsed->at("ts"), "2026-12-16T10:00:00.5Z");
    const auto& metrics = parsed->at("metrics");
    EXPECT_EQ(metrics.size(), 49u);
    EXPECT_TRUE(line.starts_with(R"({"kind":"runtime-perf","metrics":{"hid.stream.drop.touchMove":)")) << line;
    EXPECT_TRUE(line.ends_with(R"(}},"ts":"2026-12-16T10:00:00.5Z"})")) << line;
    // The text names the metrics in byte order.
    std::vector<std::string> in_text;
    for (std::size_t at = line.find("\"hid."); at != std::string::npos; at = line.find("\"hid.", at + 1)) {
        in_text.push_back(line.substr(at + 1, line.find('"', at + 1) - at - 1));
    }
    EXPECT_EQ(in_text.size(), 49u);
    EXPECT_TRUE(std::ranges::is_sorted(in_text));

    const std::pair<std::string_view, std::string_view> written[] = {
        {"hid.worker.report.keyboard", R"({"avg":0,"count":5,"max":0,"total":0})"},
        {"hid.worker.queue.wait.ms", R"({"avg":0.412,"count":3,"max":1.234,"total":1.235})"},
        {"hid.worker.send.touch.up.ms", R"({"avg":0.0,"count":0,"max":0.0,"total":0.0})"},
        {"hid.worker.queue.depth", R"({"avg":3.0,"count":1,"max":3.0,"total":3.0})"},
        {"hid.worker.queue.peak", R"({"avg":17.0,"count":1,"max":17.0,"total":17.0})"},
        {"hid.worker.move.intervalUs", R"({"avg":0.0,"count":1,"max":0.0,"total":0.0})"},
        {"hid.stream.drop.touchMove.queueDepth", R"({"avg":16.667,"count":3,"max":20,"total":50})"},
        {"hid.worker.timer.degradedWaits", R"({"avg":0,"count":9,"max":0,"total":0})"},
        {"hid.worker.trace.diagDropped", R"({"avg":0,"count":4,"max":0,"total":0})"},
    };
    for (const auto& [name, text] : written) {
        EXPECT_NE(line.find("\"" + std::string(name) + "\":" + std::string(text)), std::string::npos)
            << name << " in " << line;
    }

    r.move_pacing = hid_transport::MovePace{2ms + 1500ns, 250us};
    const std::string paced = perf_line(r, {}, 0, "t");
    EXPECT_EQ(metric(paced, "hid.worker.move.intervalUs").at("total"), 2001.0);
    EXPECT_EQ(metric(paced, "hid.worker.move.slackUs").at("max"), 250.0);
}

class WorkerPerfFlush : public ::testing::Test {
protected:
    bool flush(Instant now, bool force) { return flush_perf(record, counters, now, force, output); }

    WorkerPerfRecord record;
    HidQueueCounters counters;
    std::vector<std::string> lines;
    PerfOutput output{[this](std::string_view line) -> std::expected<std::string, std::string> {
                          lines.emplace_back(line);
                          return "perf.jsonl";
                      },
                      [] { return std::string("ts"); },
                      {}};
};

TEST_F(WorkerPerfFlush, AtMostOneLineASecondUnlessForcedAndNoneForAnEmptyInterval) {
    EXPECT_FALSE(flush(t0, true));  // nothing sent, dropped or cancelled
    EXPECT_EQ(record.last_flush_at, t0);

    note_report(record, sent(keyboard_report_kind, MoveClass::other, 0us, 0us));
    EXPECT_FALSE(flush(t0 + 400ms, false));
    EXPECT_FALSE(flush(t0 + 800ms, false));
    EXPECT_TRUE(flush(t0 + 1s, false));
    note_report(record, sent(keyboard_report_kind, MoveClass::other, 0us, 0us));
    EXPECT_FALSE(flush(t0 + 1s - 1ms, false));  // a clock that went back
    EXPECT_TRUE(flush(t0 + 1s + 1ms, true));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(metric(lines[0], "hid.worker.report").at("count"), 1);
    EXPECT_EQ(record.reports, 0u);

    // The first flush of a session is never held back.
    WorkerPerfRecord fresh;
    note_report(fresh, sent(keyboard_report_kind, MoveClass::other, 0us, 0us));
    EXPECT_TRUE(flush_perf(fresh, counters, t0, false, output));
}

TEST_F(WorkerPerfFlush, TakesTheMailboxCountersAndKeepsTheRunningTotals) {
    counters.depth = 2;
    counters.peak_depth = 12;
    counters.record_drop(16);
    counters.record_drop(18);
    record.degraded_waits = 4;
    record.move_pacing = hid_transport::MovePace{2ms, 0us};
    EXPECT_TRUE(flush(t0, false));  // drops alone make a line
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(metric(lines[0], "hid.stream.drop.touchMove").at("count"), 2);
    EXPECT_EQ(metric(lines[0], "hid.stream.drop.touchMove.queueDepth"),
              json::parse(R"({"avg":17.0,"count":2,"max":18,"total":34})").value());
    EXPECT_EQ(metric(lines[0], "hid.worker.queue.peak").at("max"), 12.0);
    EXPECT_EQ(counters.peak_depth.load(), 2u);
    EXPECT_EQ(counters.dropped_moves.load(), 0u);
    EXPECT_EQ(counters.depth_sum_at_drops.load(), 0u);
    EXPECT_EQ(record.stream_drops, 0u);
    EXPECT_EQ(record.degraded_waits, 4u);
    EXPECT_TRUE(record.move_pacing.has_value());

    // A failed append loses the interval all the same.
    output.append = [](std::string_view) -> std::expected<std::string, std::string> {
        return std::unexpected("disk full");
    };
    note_report(record, sent(mouse_report_kind, MoveClass::other, 0us, 0us));
    EXPECT_TRUE(flush(t0 + 1s, false));
    EXPECT_EQ(record.reports, 0u);
}

class PerfSession : public testing::SessionTest {
protected:
    SessionServices logging_services() {
        auto s = services();
        s.append_perf_line = [this](std::string_view line) -> std::expected<std::string, std::string> {
            const std::scoped_lock lock(lines_mutex);
            lines.emplace_back(line);
            return "perf.jsonl";
        };
        return s;
    }
    std::vector<std::string> taken() {
        const std::scoped_lock lock(lines_mutex);
        return lines;
    }

    std::mutex lines_mutex;
    std::vector<std::string> lines;
};

TEST_F(PerfSession, OnlyASessionStartedWithPerfLoggingWritesLines) {
    const std::vector<std::uint8_t> key_a{0, 0, 4, 0, 0, 0, 0, 0};
    for (const bool logging : {false, true}) {
        lines.clear();
        script_ = std::make_shared<testing::TransportScript>(&clock_);
        HidSessionState session(logging_services());
        auto start = args();
        start.runtime_perf_logging = logging;
        ASSERT_TRUE(session.start_session(start));
        ASSERT_TRUE(session.send_direct(keyboard_report_kind, key_a));
        ASSERT_TRUE(script_->wait_for_attempts(1));
        ASSERT_TRUE(session.send_direct(keyboard_report_kind, key_a));
        ASSERT_TRUE(script_->wait_for_attempts(2));
        session.stop_command();
        const auto written = taken();
        if (!logging) {
            EXPECT_THAT(written, ::testing::IsEmpty());
            continue;
        }
        // The first report's line at once; the second report, on a clock that stands still, waits
        // for the forced line at the end.
        ASSERT_EQ(written.size(), 2u);
        EXPECT_EQ(metric(written[0], "hid.worker.report.keyboard").at("count"), 1);
        EXPECT_EQ(metric(written[1], "hid.worker.report.keyboard").at("count"), 1);
        EXPECT_FALSE(json::parse(written[1])->at("ts").get<std::string>().empty());
    }
}

// A recording whose channel ran full shows it on the worker's line: the events it dropped.
TEST_F(PerfSession, TheLineCountsTheEventsTheRecordingDropped) {
    const std::vector<std::uint8_t> key_a{0, 0, 4, 0, 0, 0, 0, 0};
    diag_session::open_events();
    const auto before = diag_session::dropped_events();
    for (std::size_t i = 0; i < diag_session::diag_event_capacity + 5; ++i) {
        diag_session::post_event(io_trace::HidStopCancelRecord{});
    }
    HidSessionState session(logging_services());
    auto start = args();
    start.runtime_perf_logging = true;
    ASSERT_TRUE(session.start_session(start));
    ASSERT_TRUE(session.send_direct(keyboard_report_kind, key_a));
    ASSERT_TRUE(script_->wait_for_attempts(1));
    session.stop_command();
    diag_session::close_events();
    const auto written = taken();
    ASSERT_FALSE(written.empty());
    EXPECT_GE(metric(written.back(), "hid.worker.trace.diagDropped").at("count").get<std::uint64_t>(), before + 5)
        << "the dropped events are not counted";
}

}  // namespace
}  // namespace vokta::hid_session
