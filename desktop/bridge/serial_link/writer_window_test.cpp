// The writer's statistics as its batches produce them: what each batch records, when windows
// close, what the window log says, and the diagnostics epoch.
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log/testing.hpp"
#include "desktop/bridge/serial_diag/diag_epoch.hpp"
#include "desktop/bridge/serial_link/serial_writer.hpp"
#include "desktop/bridge/serial_link/testing/scripted_port.hpp"
#include "desktop/bridge/serial_link/writer_window_log.hpp"
#include "testing/case_names.hpp"
#include "testing/eventually.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::serial_link {
namespace {

using namespace std::chrono_literals;
using ScriptStep = serial_link::testing::ScriptedPort::Step;
using ScriptOutcome = serial_link::testing::ScriptedPort::Outcome;

std::vector<std::string> field_keys(const log::testing::CapturedEvent& event) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : event.fields) {
        keys.push_back(key);
    }
    return keys;
}

class WriterWindowTest : public ::testing::Test {
protected:
    WriterWindowTest() { port_->observe(writer_); }

    // The totals stored with the window that closed at `at`; none when no window closes then.
    std::optional<WriterWindowSnapshot> totals_closed_at(SteadyTime at) const {
        const bool closed = vokta::testing::eventually([&] {
            const auto window = writer_.last_window();
            return window && window->stored_at == at;
        });
        return closed ? writer_.cumulative() : std::nullopt;
    }

    vokta::testing::FakeMonotonicClock clock_{SteadyTime{} + 1h};
    const SteadyTime t0_ = clock_.now();
    std::shared_ptr<serial_link::testing::ScriptedPort> port_ = std::make_shared<serial_link::testing::ScriptedPort>();
    SerialWriter writer_{std::make_shared<PortSlot>(port_), clock_, nullptr, "/dev/ttyUSB3"};
};

TEST_F(WriterWindowTest, EachBatchRecordsItsWaitsWritesAndGap) {
    // Held at the port for 20 ms: its write call and its completion take that long.
    ASSERT_TRUE(serial_link::testing::hold_port_with_write(*port_, writer_, WriteClass::hid));
    std::promise<WriteResult> control_done;
    auto control_result = control_done.get_future();
    WriteRequest control;
    control.completion = std::move(control_done);
    control.bytes = {0xC0};
    control.write_class = WriteClass::control;
    ASSERT_TRUE(writer_.push(std::move(control)));
    ASSERT_TRUE(writer_.enqueue_nowait(WriteClass::cursor, {0xD0}));
    clock_.advance(20ms);
    port_->open_gate();
    // Both waited 20 ms and leave together, the cursor frame first as it is past its deadline;
    // the port was idle for no time since the first write completed.
    ASSERT_TRUE(control_result.get());

    clock_.advance(1s);
    ASSERT_TRUE(writer_.enqueue_write(WriteClass::reliable, {0xE0, 0xE1}, true));
    const auto totals = totals_closed_at(t0_ + 1020ms);
    ASSERT_TRUE(totals);

    EXPECT_DOUBLE_EQ(totals->window_secs, 1.0);
    EXPECT_EQ(totals->batches, 3U);
    EXPECT_EQ(totals->frames, 4U);
    EXPECT_EQ(totals->bytes, 5U);
    EXPECT_EQ(totals->frames_per_batch_max, 2U);
    EXPECT_EQ(totals->port_write_ms.count, 3U);
    EXPECT_EQ(totals->port_write_ms.max, 20.0);
    EXPECT_EQ(totals->write_complete_ms.max, 20.0);
    EXPECT_EQ(totals->port_flush_ms.count, 1U);
    EXPECT_EQ(totals->queue_wait_hid_ms.max, 0.0);
    EXPECT_EQ(totals->queue_wait_control_ms.max, 20.0);
    EXPECT_EQ(totals->queue_wait_cursor_ms.max, 20.0);
    EXPECT_EQ(totals->queue_wait_reliable_ms.count, 1U);
    EXPECT_EQ(totals->queue_wait_reliable_ms.max, 0.0);
    EXPECT_EQ((std::array{totals->frames_hid, totals->frames_reliable, totals->frames_cursor, totals->frames_control}),
              (std::array<std::uint64_t, 4>{1, 1, 1, 1}));
    EXPECT_EQ(totals->cursor_deadline_hits, 1U);
    EXPECT_EQ(totals->write_gap_counts, (WriteGapCounts{.back_to_back = 1, .warm = 0, .cooling = 0, .cold = 2}));
    ASSERT_TRUE(totals->write_gap_ms);
    EXPECT_EQ(totals->write_gap_ms->cold.max, 20.0);
    EXPECT_EQ(totals->write_errors, 0U);

    // The first window saw everything the totals did.
    auto window = writer_.last_window()->snapshot;
    EXPECT_FALSE(window.write_gap_ms);
    window.write_gap_ms = totals->write_gap_ms;
    EXPECT_EQ(window, *totals);
}

TEST_F(WriterWindowTest, AWindowClosesOnlyAfterABatchASecondIntoIt) {
    ASSERT_TRUE(writer_.enqueue_write(WriteClass::hid, {1}));
    clock_.advance(400ms);
    ASSERT_TRUE(writer_.enqueue_write(WriteClass::hid, {2}));
    clock_.advance(599ms);
    ASSERT_TRUE(writer_.enqueue_write(WriteClass::hid, {3}));
    // This one completes after the batch before it was rolled.
    ASSERT_TRUE(writer_.enqueue_write(WriteClass::hid, {4}));
    EXPECT_EQ(writer_.last_window(), std::nullopt);
    EXPECT_EQ(writer_.cumulative(), std::nullopt);

    clock_.advance(1ms);
    ASSERT_TRUE(writer_.enqueue_write(WriteClass::hid, {5}));
    const auto totals = totals_closed_at(t0_ + 1s);
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->batches, 5U);
    EXPECT_EQ(writer_.last_window()->snapshot.batches, 5U);
}

TEST_F(WriterWindowTest, ANewDiagnosticsEpochRestartsTheTotalsAtTheNextBatch) {
    ASSERT_TRUE(writer_.enqueue_write(WriteClass::hid, {1}));
    clock_.advance(1s);
    ASSERT_TRUE(writer_.enqueue_write(WriteClass::hid, {2}));
    const auto before = totals_closed_at(t0_ + 1s);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->batches, 2U);

    (void)serial_diag::bump_diagnostics_epoch();
    clock_.advance(1s);
    ASSERT_TRUE(writer_.enqueue_write(WriteClass::reliable, {3}));
    const auto after = totals_closed_at(t0_ + 2s);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->batches, 1U);
    EXPECT_EQ(after->frames_hid, 0U);
    EXPECT_EQ(after->frames_reliable, 1U);
    EXPECT_DOUBLE_EQ(after->window_secs, 0.0);
}

struct WindowFaultCase {
    std::string name;
    std::vector<ScriptStep> script;
    std::uint64_t zero_writes = 0;
    std::uint64_t stalls = 0;
    std::uint64_t errors = 0;
    friend void PrintTo(const WindowFaultCase& c, std::ostream* out) { *out << c.name; }
};

class WriterWindowFaults : public WriterWindowTest, public ::testing::WithParamInterface<WindowFaultCase> {};

TEST_P(WriterWindowFaults, AreCountedAndLoggedWithTheWindow) {
    const auto& c = GetParam();
    const log::testing::CapturedLog log;
    ASSERT_TRUE(writer_.enqueue_write(WriteClass::hid, {1}));
    clock_.advance(1s);
    port_->script(c.script);
    (void)writer_.enqueue_write(WriteClass::hid, {2, 3});
    ASSERT_TRUE(totals_closed_at(t0_ + 1s));

    const auto window = writer_.last_window()->snapshot;
    EXPECT_EQ(window.zero_writes, c.zero_writes);
    EXPECT_EQ(window.write_stalls, c.stalls);
    EXPECT_EQ(window.write_errors, c.errors);
    const auto fault = log.find("serial writer window fault");
    EXPECT_EQ(log.find("serial writer window"), std::nullopt);
    if (c.zero_writes + c.stalls + c.errors == 0) {
        EXPECT_EQ(fault, std::nullopt) << log::testing::describe(log.events());
        return;
    }
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->level, log::Level::Warn);
    EXPECT_EQ(fault->target, serial_diag_log_target);
    EXPECT_EQ(field_keys(*fault),
              (std::vector<std::string>{"port", "window_s", "batches", "frames", "errors", "zero_writes", "stalls",
                                        "cursor_deadline", "complete_p99", "complete_max"}));
    EXPECT_EQ(fault->field("port"), "/dev/ttyUSB3");
    EXPECT_EQ(fault->field("batches"), "2");
    EXPECT_EQ(fault->field("errors"), std::to_string(c.errors));
    EXPECT_EQ(fault->field("zero_writes"), std::to_string(c.zero_writes));
    EXPECT_EQ(fault->field("stalls"), std::to_string(c.stalls));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterWindowFaults,
    ::testing::Values(WindowFaultCase{"clean", {}},
                      WindowFaultCase{"taken_at_the_second_try", {ScriptStep{ScriptOutcome::zero}}, 1, 0, 0},
                      WindowFaultCase{"never_taken",
                                      std::vector<ScriptStep>(max_zero_write_retries + 1, {ScriptOutcome::zero}),
                                      max_zero_write_retries, 1, 0},
                      WindowFaultCase{"os_error", {ScriptStep{ScriptOutcome::fail}}, 0, 0, 1},
                      WindowFaultCase{"partial", {ScriptStep{ScriptOutcome::partial, 1}}, 0, 0, 1}),
    case_names::ByName{});

// Switches the full window log on for one test.
class FullWindowLog {
public:
    FullWindowLog() { write_window_log().store(true); }
    ~FullWindowLog() { write_window_log().store(false); }
    FullWindowLog(const FullWindowLog&) = delete;
    FullWindowLog& operator=(const FullWindowLog&) = delete;
};

TEST_F(WriterWindowTest, TheFullLogNamesEveryFigureOfTheWindow) {
    const FullWindowLog full;
    const log::testing::CapturedLog log;
    ASSERT_TRUE(writer_.enqueue_write(WriteClass::control, {1}));
    clock_.advance(1250ms);
    ASSERT_TRUE(writer_.enqueue_write(WriteClass::cursor, {2, 3, 4}));
    ASSERT_TRUE(totals_closed_at(t0_ + 1250ms));

    const auto event = log.find("serial writer window");
    ASSERT_TRUE(event) << log::testing::describe(log.events());
    EXPECT_EQ(event->level, log::Level::Info);
    EXPECT_EQ(event->target, serial_diag_log_target);
    EXPECT_EQ(field_keys(*event), (std::vector<std::string>{"port",
                                                            "window_s",
                                                            "batches",
                                                            "frames",
                                                            "bytes",
                                                            "frames_per_batch",
                                                            "frames_per_batch_max",
                                                            "bytes_per_batch_max",
                                                            "write_p50",
                                                            "write_p95",
                                                            "write_p99",
                                                            "write_max",
                                                            "complete_p50",
                                                            "complete_p99",
                                                            "complete_max",
                                                            "flush_n",
                                                            "flush_p99",
                                                            "flush_max",
                                                            "hid_wait_p50",
                                                            "hid_wait_p99",
                                                            "hid_wait_max",
                                                            "cursor_wait_p50",
                                                            "cursor_wait_p99",
                                                            "cursor_wait_max",
                                                            "reliable_wait_p99",
                                                            "control_wait_p99",
                                                            "errors",
                                                            "zero_writes",
                                                            "stalls",
                                                            "f_hid",
                                                            "f_cursor",
                                                            "f_reliable",
                                                            "f_control",
                                                            "cursor_deadline",
                                                            "gap_back_to_back",
                                                            "gap_warm",
                                                            "gap_cooling",
                                                            "gap_cold"}));
    EXPECT_EQ(event->field("port"), "/dev/ttyUSB3");
    EXPECT_EQ(event->field("window_s"), "1.25");
    EXPECT_EQ(event->field("bytes"), "4");
    EXPECT_EQ(event->field("f_cursor"), "1");
    EXPECT_EQ(event->field("f_control"), "1");
    EXPECT_EQ(event->field("gap_cold"), "2");
    EXPECT_EQ(log.find("serial writer window fault"), std::nullopt);
}

}  // namespace
}  // namespace vokta::serial_link
