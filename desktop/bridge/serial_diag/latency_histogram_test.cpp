#include "desktop/bridge/serial_diag/latency_histogram.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "testing/case_names.hpp"

namespace vokta::serial_diag {
namespace {

using namespace std::chrono_literals;

LatencyHistogram histogram_of(const std::vector<std::uint64_t>& micros) {
    LatencyHistogram histogram;
    for (const auto value : micros) {
        histogram.record(value);
    }
    return histogram;
}

TEST(LatencyBucket, EdgesOfTheFourWidths) {
    const std::vector<std::pair<std::uint64_t, std::size_t>> cases{
        {0, 0},       {127, 127},    {128, 128},    {143, 128},
        {144, 129},   {2047, 247},   {2048, 248},   {32767, 367},
        {32768, 368}, {524287, 487}, {524288, 488}, {std::numeric_limits<std::uint64_t>::max(), 488},
    };
    for (const auto& [micros, bucket] : cases) {
        EXPECT_EQ(latency_bucket(micros), bucket) << micros << " µs";
    }
}

TEST(LatencyBucket, UpperEndsMeetTheNextBucket) {
    for (std::size_t bucket = 0; bucket + 1 < latency_bucket_count; ++bucket) {
        const auto upper = latency_bucket_upper(bucket);
        ASSERT_EQ(latency_bucket(upper), bucket);
        ASSERT_EQ(latency_bucket(upper + 1), bucket + 1);
    }
}

TEST(LatencyHistogramRecord, CountersStopAtTheirLargestValue) {
    LatencyHistogram histogram;
    histogram.buckets[5] = std::numeric_limits<std::uint32_t>::max() - 1;
    histogram.sum = std::numeric_limits<std::uint64_t>::max() - 3;
    histogram.count = std::numeric_limits<std::uint64_t>::max() - 1;
    histogram.record(5);
    histogram.record(5);
    EXPECT_EQ(histogram.buckets[5], std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(histogram.count, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(histogram.sum, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(histogram.max, 5U);
}

TEST(LatencyHistogramRecord, DurationsCountInWholeMicrosecondsAndNeverBelowZero) {
    LatencyHistogram histogram;
    histogram.record(std::chrono::nanoseconds(1999));
    histogram.record(-3ms);
    EXPECT_EQ(histogram.buckets[1], 1U);
    EXPECT_EQ(histogram.buckets[0], 1U);
    EXPECT_EQ(histogram.sum, 1U);
    histogram.clear();
    EXPECT_EQ(latency_summary(histogram), LatencyMs{});
    EXPECT_EQ(histogram.buckets[1], 0U);
}

struct SummaryCase {
    std::string name;
    std::vector<std::uint64_t> micros;
    LatencyMs expected;
    friend void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.name; }
};

class LatencySummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(LatencySummary, PercentilesAreBucketUpperEndsCappedByTheMaximum) {
    EXPECT_EQ(latency_summary(histogram_of(GetParam().micros)), GetParam().expected);
}

std::vector<std::uint64_t> one_to_thousand() {
    std::vector<std::uint64_t> values;
    for (std::uint64_t v = 1; v <= 1000; ++v) {
        values.push_back(v);
    }
    return values;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LatencySummary,
    ::testing::Values(
        SummaryCase{"empty", {}, LatencyMs{}},
        SummaryCase{"single 100 us", {100}, LatencyMs{1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}},
        // p50 is the upper end of the bucket holding 200 µs; p95 would be 3071 µs but stops at the maximum.
        SummaryCase{"200 and 3000 us", {200, 3000}, LatencyMs{2, 1.6, 0.207, 3.0, 3.0, 3.0, 3.0}},
        // The rank rounds up: the median of three is the second value.
        SummaryCase{"three fine values", {10, 20, 30}, LatencyMs{3, 0.02, 0.02, 0.03, 0.03, 0.03, 0.03}},
        SummaryCase{"overflow bucket", {600000}, LatencyMs{1, 600.0, 600.0, 600.0, 600.0, 600.0, 600.0}},
        // The average is whole microseconds: 500.5 µs counts as 500.
        SummaryCase{"one to a thousand", one_to_thousand(), LatencyMs{1000, 0.5, 0.511, 0.959, 0.991, 1.0, 1.0}}),
    case_names::ByName{});

TEST(LatencyMsForms, FieldListAndJson) {
    const auto summary = latency_summary(histogram_of({200, 3000}));
    EXPECT_EQ(describe(summary),
              "LatencyMs { count: 2, avg: 1.6, p50: 0.207, p95: 3.0, p99: 3.0, p999: 3.0, max: 3.0 }");
    EXPECT_EQ(json::encode_text(summary),
              R"({"count":2,"avg":1.6,"p50":0.207,"p95":3.0,"p99":3.0,"p999":3.0,"max":3.0})");
    EXPECT_EQ(describe(LatencyMs{}),
              "LatencyMs { count: 0, avg: 0.0, p50: 0.0, p95: 0.0, p99: 0.0, p999: 0.0, max: 0.0 }");
}

}  // namespace
}  // namespace vokta::serial_diag
