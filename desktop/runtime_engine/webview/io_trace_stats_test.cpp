#include "desktop/runtime_engine/webview/io_trace_stats.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/webview/motion_accumulator.hpp"
#include "testing/case_names.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::runtime_engine::webview {
namespace {

using std::chrono::microseconds;

// The trace started 100 s after the clock's origin; instants are given in µs after that.
constexpr std::int64_t start_us = 100'000'000;

MotionInstant at_us(std::int64_t us_after_start) {
    return MotionInstant::from(std::chrono::nanoseconds(microseconds(start_us + us_after_start)));
}

const MotionInstant trace_start = at_us(0);

AccumulatedMotionBatch batch_of(std::vector<std::int64_t> sample_us, MotionInstant prev = MotionInstant::absent()) {
    AccumulatedMotionBatch batch;
    for (const std::int64_t us : sample_us) {
        batch.batch.samples.push_back(at_us(us));
    }
    batch.batch.prev_arrival = prev;
    batch.arrived = at_us(50'000);
    batch.merged = 1;
    return batch;
}

TEST(IoTraceStats, FullRecordHasEveryKeyInByteOrder) {
    AccumulatedMotionBatch batch = batch_of({10'000, 12'500, 20'000}, at_us(9'000));
    batch.batch.flush_at = at_us(21'000);
    batch.batch.flush_tick = MotionInstant{0, 8'000'000};
    batch.batch.flush_late_max = MotionInstant{0, 1'500'000};
    batch.batch.samples_counted = 7;
    batch.batch.dropped = 4;
    batch.batch.flush_hz = 125;
    batch.batch.empty_ticks = 3;
    batch.arrived = at_us(22'000);
    batch.merged = 2;

    const json::Value stats = io_trace_stats(batch, at_us(30'000), trace_start);

    EXPECT_EQ(json::to_string(stats),
              R"({"ageMs":20.0,"arr":[10.0,12.5,20.0],"arrDropped":4,"emptyTicks":3,"flushHz":125,)"
              R"("flushLateMaxMs":1.5,"flushT":21.0,"flushTickMs":8.0,"flushes":2,"gapMaxMs":7.5,)"
              R"("gapMinMs":1.0,"prevArr":9.0,"samples":7,"submitT":22.0,"waitMs":8.0})");
}

struct StatsCase {
    std::string name;
    AccumulatedMotionBatch batch;
    MotionInstant now;
    std::vector<std::pair<std::string, std::string>> expected;  // key, value as JSON text
    friend void PrintTo(const StatsCase& c, std::ostream* os) { *os << c.name; }
};

class IoTraceStatsCases : public ::testing::TestWithParam<StatsCase> {};

TEST_P(IoTraceStatsCases, GivesTheExpectedValues) {
    const StatsCase& c = GetParam();
    const json::Value stats = io_trace_stats(c.batch, c.now, trace_start);
    EXPECT_EQ(stats.size(), 15U);
    for (const auto& [key, text] : c.expected) {
        ASSERT_TRUE(stats.contains(key)) << key;
        EXPECT_EQ(json::to_string(stats.at(key)), text) << key;
    }
}

AccumulatedMotionBatch with_tick(MotionInstant tick) {
    AccumulatedMotionBatch batch = batch_of({});
    batch.batch.flush_tick = tick;
    return batch;
}

AccumulatedMotionBatch arriving_at(std::int64_t us) {
    AccumulatedMotionBatch batch = batch_of({});
    batch.arrived = at_us(us);
    return batch;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IoTraceStatsCases,
    ::testing::Values(
        StatsCase{"no_samples_no_previous",
                  batch_of({}),
                  at_us(60'000),
                  {{"arr", "[]"},
                   {"prevArr", "null"},
                   {"gapMinMs", "null"},
                   {"gapMaxMs", "null"},
                   {"ageMs", "null"},
                   {"waitMs", "10.0"}}},
        StatsCase{"one_sample_gaps_from_previous",
                  batch_of({4'000}, at_us(1'250)),
                  at_us(60'000),
                  {{"gapMinMs", "2.75"}, {"gapMaxMs", "2.75"}, {"prevArr", "1.25"}, {"ageMs", "56.0"}}},
        StatsCase{"one_sample_without_previous_has_no_gap",
                  batch_of({4'000}),
                  at_us(60'000),
                  {{"gapMinMs", "null"}, {"gapMaxMs", "null"}}},
        StatsCase{"sample_before_previous_is_gap_zero",
                  batch_of({3'000, 5'000}, at_us(4'000)),
                  at_us(60'000),
                  {{"gapMinMs", "0.0"}, {"gapMaxMs", "2.0"}}},
        StatsCase{"sample_before_trace_start_is_negative", batch_of({-2'500}), at_us(60'000), {{"arr", "[-2.5]"}}},
        StatsCase{"duration_rounds_to_three_decimals",
                  with_tick(MotionInstant{1, 1'234'567}),
                  at_us(60'000),
                  {{"flushTickMs", "1001.235"}}},
        StatsCase{"arrival_after_now_waits_zero",
                  arriving_at(70'000),
                  at_us(60'000),
                  {{"waitMs", "0.0"}, {"submitT", "70.0"}}},
        StatsCase{"sample_after_now_is_age_zero", batch_of({61'000}), at_us(60'000), {{"ageMs", "0.0"}}}),
    case_names::by_name);

// Through the accumulator: the counters of merged batches add up in the record, and a reset
// starts the next record afresh.
TEST(IoTraceStats, RecordOfMergedBatchesAndAfterAReset) {
    vokta::testing::FakeMonotonicClock clock{std::chrono::steady_clock::time_point(microseconds(start_us + 1'000))};
    MotionAccumulator accumulator{MotionAccumulatorOptions{&clock, nullptr}};
    const auto capture_batch = [](std::uint64_t counted, std::uint32_t dropped, std::uint32_t hz, std::uint32_t empty) {
        CaptureMotionBatch batch;
        batch.samples = {at_us(500)};
        batch.samples_counted = counted;
        batch.dropped = dropped;
        batch.flush_hz = hz;
        batch.empty_ticks = empty;
        return batch;
    };
    const auto record = [&] {
        json::Value stats;
        accumulator.take([&](TakenMotion taken) {
            stats = io_trace_stats(*taken.batch, MotionInstant::from(taken.at), trace_start);
        });
        return stats;
    };
    const auto sent = [] { return true; };

    accumulator.accumulate_locked(1, 0, capture_batch(5, 1, 125, 2), sent);
    clock.advance(microseconds(4'000));
    accumulator.accumulate_locked(1, 0, capture_batch(6, 2, 250, 3), sent);
    clock.advance(microseconds(1'000));
    json::Value stats = record();
    EXPECT_EQ(stats.at("flushes"), 2);
    EXPECT_EQ(stats.at("samples"), 11);
    EXPECT_EQ(stats.at("arrDropped"), 3);
    EXPECT_EQ(stats.at("flushHz"), 250);
    EXPECT_EQ(stats.at("emptyTicks"), 5);
    EXPECT_EQ(stats.at("submitT"), 1.0);
    EXPECT_EQ(stats.at("waitMs"), 5.0);
    EXPECT_EQ(stats.at("arr").size(), 2U);

    accumulator.accumulate_locked(1, 0, capture_batch(5, 1, 125, 2), sent);
    accumulator.reset();
    accumulator.accumulate_locked(1, 0, capture_batch(4, 0, 60, 1), sent);
    stats = record();
    EXPECT_EQ(stats.at("flushes"), 1);
    EXPECT_EQ(stats.at("samples"), 4);
    EXPECT_EQ(stats.at("arrDropped"), 0);
    EXPECT_EQ(stats.at("emptyTicks"), 1);
    EXPECT_EQ(stats.at("submitT"), 6.0);
}

}  // namespace
}  // namespace vokta::runtime_engine::webview
