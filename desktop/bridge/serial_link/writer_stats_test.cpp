#include "desktop/bridge/serial_link/writer_stats.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "testing/case_names.hpp"

namespace vokta::serial_link {
namespace {

using namespace std::chrono_literals;

const SteadyTime stats_t0 = SteadyTime{} + 1h;

TEST(WriterGapClass, BoundsAtOneTenAndHundredMilliseconds) {
    const std::vector<std::pair<std::optional<std::chrono::nanoseconds>, GapClass>> cases{
        {std::nullopt, GapClass::cold}, {0ns, GapClass::back_to_back}, {999us, GapClass::back_to_back},
        {1ms, GapClass::warm},          {9999us, GapClass::warm},      {10ms, GapClass::cooling},
        {99999us, GapClass::cooling},   {100ms, GapClass::cold},       {5s, GapClass::cold},
    };
    for (const auto& [gap, expected] : cases) {
        EXPECT_EQ(gap_class_after(gap), expected) << (gap ? gap->count() : -1) << " ns";
    }
}

// One batch of the writer as the statistics see it.
struct StatBatch {
    std::chrono::milliseconds at{0};  // completion, after stats_t0
    std::vector<std::pair<WriteClass, std::chrono::milliseconds>> waits;
    std::size_t bytes = 1;
    GapClass gap = GapClass::cold;
    bool failed = false;
};

// Records the batch the way the writer does and rolls the window after it.
std::optional<WindowClose> play(WriterStats& stats, const StatBatch& batch) {
    const auto now = stats_t0 + batch.at;
    for (const auto& [write_class, waited] : batch.waits) {
        stats.record_queue_wait(write_class, waited);
    }
    stats.record_completion(1ms, batch.gap);
    stats.record_batch(batch.waits.size(), batch.bytes, batch.failed, now);
    return roll_writer_window(stats, now);
}

StatBatch hid_batch_at(std::chrono::milliseconds at) { return StatBatch{.at = at, .waits = {{WriteClass::hid, 0ms}}}; }

struct RollCase {
    std::string name;
    std::vector<StatBatch> batches;
    std::vector<bool> closes;  // after each batch
    double last_window_secs = 0;
    std::uint64_t last_window_batches = 0;
    friend void PrintTo(const RollCase& c, std::ostream* out) { *out << c.name; }
};

class WriterWindowRoll : public ::testing::TestWithParam<RollCase> {};

TEST_P(WriterWindowRoll, ClosesOnlyAfterABatchASecondOrMoreIntoTheWindow) {
    const auto& c = GetParam();
    WriterStats stats;
    std::optional<WindowClose> last;
    for (std::size_t i = 0; i < c.batches.size(); ++i) {
        const auto closed = play(stats, c.batches[i]);
        EXPECT_EQ(closed.has_value(), c.closes[i]) << "after batch " << i;
        if (closed) {
            last = closed;
        }
    }
    ASSERT_TRUE(last);
    EXPECT_DOUBLE_EQ(last->window.window_secs, c.last_window_secs);
    EXPECT_EQ(last->window.batches, c.last_window_batches);
    EXPECT_FALSE(last->window.write_gap_ms);
    EXPECT_TRUE(last->cumulative.write_gap_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterWindowRoll,
    ::testing::Values(RollCase{"two batches 0.4 s apart wait for one a second in",
                               {hid_batch_at(0ms), hid_batch_at(400ms), hid_batch_at(999ms), hid_batch_at(1000ms)},
                               {false, false, false, true},
                               1.0,
                               4},
                      // The second window starts when the first closes, at 1 s; its first batch comes 0.3 s later.
                      RollCase{"window covers the time from its first batch",
                               {hid_batch_at(0ms), hid_batch_at(1000ms), hid_batch_at(1300ms), hid_batch_at(2000ms)},
                               {false, true, false, true},
                               0.7,
                               2},
                      RollCase{"seconds are rounded to three decimals",
                               {hid_batch_at(0ms), hid_batch_at(1000ms), hid_batch_at(1877ms), hid_batch_at(2000ms)},
                               {false, true, false, true},
                               0.123,
                               2}),
    case_names::ByName{});

TEST(WriterWindowRollSets, ClosingEmptiesTheWindowAndKeepsTheTotals) {
    WriterStats stats;
    (void)play(stats, StatBatch{.at = 0ms, .waits = {{WriteClass::hid, 2ms}, {WriteClass::hid, 1ms}}, .bytes = 40});
    (void)play(stats, StatBatch{.at = 500ms, .waits = {{WriteClass::reliable, 3ms}}, .bytes = 9, .failed = true});
    const auto closed = play(stats, StatBatch{.at = 1000ms, .waits = {{WriteClass::hid, 0ms}}, .bytes = 2});
    ASSERT_TRUE(closed);
    // Both sets saw the same three batches.
    auto totals_without_gaps = closed->cumulative;
    totals_without_gaps.write_gap_ms.reset();
    EXPECT_EQ(closed->window, totals_without_gaps);
    EXPECT_EQ(closed->window.frames, 4U);
    EXPECT_EQ(closed->window.bytes, 51U);
    EXPECT_DOUBLE_EQ(closed->window.frames_per_batch_avg, 1.3);
    EXPECT_EQ(closed->window.frames_per_batch_max, 2U);
    EXPECT_EQ(closed->window.bytes_per_batch_max, 40U);
    EXPECT_EQ(closed->window.write_errors, 1U);
    EXPECT_EQ(closed->window.queue_wait_hid_ms.max, 2.0);

    EXPECT_EQ(stats.window.batches, 0U);
    EXPECT_EQ(stats.window.histogram(WriterHistogram::queue_wait_hid).count, 0U);
    EXPECT_EQ(stats.window.first_batch_at, std::nullopt);
    EXPECT_EQ(stats.window.window_start, stats_t0 + 1000ms);
    EXPECT_EQ(stats.total.batches, 3U);
    EXPECT_EQ(stats.total.histogram(WriterHistogram::queue_wait_hid).count, 3U);
}

TEST(WriterStatsEpoch, ANewEpochEmptiesOnlyTheTotals) {
    WriterStats stats;
    stats.follow_epoch(4);
    (void)play(stats, hid_batch_at(0ms));
    stats.follow_epoch(4);
    EXPECT_EQ(stats.total.batches, 1U);

    stats.follow_epoch(5);
    EXPECT_EQ(stats.total.batches, 0U);
    EXPECT_EQ(stats.total.frames_hid, 0U);
    EXPECT_EQ(stats.total.histogram(WriterHistogram::write_complete).count, 0U);
    EXPECT_EQ(stats.total.first_batch_at, std::nullopt);
    EXPECT_EQ(stats.window.batches, 1U);
    EXPECT_EQ(stats.epoch_seen, 5U);
}

struct ClassCase {
    std::string name;
    WriteClass write_class;
    WriterHistogram wait_histogram;
    std::uint64_t WriterWindowSnapshot::* frames;
    serial_diag::LatencyMs WriterWindowSnapshot::* waits;
    friend void PrintTo(const ClassCase& c, std::ostream* out) { *out << c.name; }
};

class WriterStatsByClass : public ::testing::TestWithParam<ClassCase> {};

TEST_P(WriterStatsByClass, CountsEachRequestUnderItsOwnClassOnly) {
    const auto& c = GetParam();
    WriterStats stats;
    stats.record_queue_wait(c.write_class, 4ms);
    stats.record_queue_wait(c.write_class, 4ms);
    const auto snapshot = build_window_snapshot(stats.window, stats_t0, false);

    EXPECT_EQ(snapshot.*(c.frames), 2U);
    EXPECT_EQ(snapshot.frames_hid + snapshot.frames_reliable + snapshot.frames_cursor + snapshot.frames_control, 2U);
    EXPECT_EQ((snapshot.*(c.waits)).count, 2U);
    EXPECT_EQ((snapshot.*(c.waits)).max, 4.0);
    const auto waits_counted = snapshot.queue_wait_hid_ms.count + snapshot.queue_wait_reliable_ms.count +
                               snapshot.queue_wait_cursor_ms.count + snapshot.queue_wait_control_ms.count;
    EXPECT_EQ(waits_counted, 2U);
    EXPECT_EQ(stats.total.histogram(c.wait_histogram).count, 2U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterStatsByClass,
    ::testing::Values(ClassCase{"hid", WriteClass::hid, WriterHistogram::queue_wait_hid,
                                &WriterWindowSnapshot::frames_hid, &WriterWindowSnapshot::queue_wait_hid_ms},
                      ClassCase{"reliable", WriteClass::reliable, WriterHistogram::queue_wait_reliable,
                                &WriterWindowSnapshot::frames_reliable, &WriterWindowSnapshot::queue_wait_reliable_ms},
                      ClassCase{"cursor", WriteClass::cursor, WriterHistogram::queue_wait_cursor,
                                &WriterWindowSnapshot::frames_cursor, &WriterWindowSnapshot::queue_wait_cursor_ms},
                      ClassCase{"control", WriteClass::control, WriterHistogram::queue_wait_control,
                                &WriterWindowSnapshot::frames_control, &WriterWindowSnapshot::queue_wait_control_ms}),
    case_names::ByName{});

TEST(WriterStatsGaps, CompletionsAreCountedByGapClass) {
    WriterStats stats;
    for (const auto gap : {GapClass::back_to_back, GapClass::back_to_back, GapClass::warm, GapClass::cold}) {
        stats.record_completion(2ms, gap);
    }
    stats.record_completion(30ms, GapClass::cooling);
    const auto snapshot = build_window_snapshot(stats.total, stats_t0, true);
    EXPECT_EQ(snapshot.write_gap_counts, (WriteGapCounts{.back_to_back = 2, .warm = 1, .cooling = 1, .cold = 1}));
    EXPECT_EQ(snapshot.write_complete_ms.count, 5U);
    ASSERT_TRUE(snapshot.write_gap_ms);
    EXPECT_EQ(snapshot.write_gap_ms->cooling.max, 30.0);
    EXPECT_EQ(snapshot.write_gap_ms->back_to_back.max, 2.0);
}

TEST(WriterWindowSnapshotJson, MembersAndTheirOrder) {
    WriterStats stats;
    (void)play(stats, StatBatch{.at = 0ms, .waits = {{WriteClass::cursor, 0ms}}, .bytes = 10});
    stats.record_port_write(0ms);
    stats.record_zero_write();
    stats.record_stall();
    stats.record_deadline_hits(2);
    const auto latency = R"({"count":0,"avg":0.0,"p50":0.0,"p95":0.0,"p99":0.0,"p999":0.0,"max":0.0})";
    const auto one = R"({"count":1,"avg":0.0,"p50":0.0,"p95":0.0,"p99":0.0,"p999":0.0,"max":0.0})";
    const auto done = R"({"count":1,"avg":1.0,"p50":1.0,"p95":1.0,"p99":1.0,"p999":1.0,"max":1.0})";
    const std::string window = std::string(R"({"windowSecs":0.25,"ageMs":0,"batches":1,"frames":1,"bytes":10,)") +
                               R"("framesPerBatchAvg":1.0,"framesPerBatchMax":1,"bytesPerBatchMax":10,"portWriteMs":)" +
                               one + R"(,"writeCompleteMs":)" + done + R"(,"portFlushMs":)" + latency +
                               R"(,"queueWaitHidMs":)" + latency + R"(,"queueWaitCursorMs":)" + one +
                               R"(,"queueWaitReliableMs":)" + latency + R"(,"queueWaitControlMs":)" + latency +
                               R"(,"writeErrors":0,"zeroWrites":1,"writeStalls":1,"framesHid":0,"framesCursor":1,)" +
                               R"("framesReliable":0,"framesControl":0,"cursorDeadlineHits":2,)" +
                               R"("writeGapCounts":{"backToBack":0,"warm":0,"cooling":0,"cold":1})";
    EXPECT_EQ(json::encode_text(build_window_snapshot(stats.window, stats_t0 + 250ms, false)), window + "}");
    EXPECT_EQ(json::encode_text(build_window_snapshot(stats.total, stats_t0 + 250ms, true)),
              window + R"(,"writeGapMs":{"backToBack":)" + latency + R"(,"warm":)" + latency + R"(,"cooling":)" +
                  latency + R"(,"cold":)" + done + "}}");
}

}  // namespace
}  // namespace vokta::serial_link
