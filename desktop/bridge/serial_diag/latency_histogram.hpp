#pragma once
// Durations in whole microseconds counted into fixed buckets: fine near zero, where serial
// writes and queue waits usually are, coarser further out, so a summary's percentiles cost one
// walk over 489 counters and recording never allocates.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>

#include "common/json/record.hpp"

namespace vokta::serial_diag {

// Buckets 0..127 are 1 µs wide, 128..247 16 µs, 248..367 256 µs, 368..487 4096 µs; 488 takes
// everything from 524288 µs on.
inline constexpr std::size_t latency_bucket_count = 489;

constexpr std::size_t latency_bucket(std::uint64_t micros) {
    if (micros < 128) {
        return static_cast<std::size_t>(micros);
    }
    if (micros < 2048) {
        return static_cast<std::size_t>(128 + (micros - 128) / 16);
    }
    if (micros < 32768) {
        return static_cast<std::size_t>(248 + (micros - 2048) / 256);
    }
    if (micros < 524288) {
        return static_cast<std::size_t>(368 + (micros - 32768) / 4096);
    }
    return latency_bucket_count - 1;
}

// The largest value a bucket below the overflow bucket holds.
constexpr std::uint64_t latency_bucket_upper(std::size_t bucket) {
    if (bucket < 128) {
        return bucket;
    }
    if (bucket < 248) {
        return 128 + 16 * (bucket - 128) + 15;
    }
    if (bucket < 368) {
        return 2048 + 256 * (bucket - 248) + 255;
    }
    return 32768 + 4096 * (bucket - 368) + 4095;
}

// Every counter stops at its largest value instead of wrapping.
struct LatencyHistogram {
    std::array<std::uint32_t, latency_bucket_count> buckets{};
    std::uint64_t count = 0;
    std::uint64_t sum = 0;
    std::uint64_t max = 0;

    void record(std::uint64_t micros);
    // Whole microseconds; a negative span counts as 0.
    void record(std::chrono::nanoseconds duration);
    void clear();
};

// A histogram's summary in milliseconds, each value a whole number of microseconds.
struct LatencyMs {
    std::uint64_t count = 0;
    double avg = 0;
    double p50 = 0;
    double p95 = 0;
    double p99 = 0;
    double p999 = 0;
    double max = 0;
    friend bool operator==(const LatencyMs&, const LatencyMs&) = default;
};

// Percentiles are the upper end of the bucket that reaches the rank, never above the maximum.
LatencyMs latency_summary(const LatencyHistogram& histogram);

// LatencyMs { count: 1, avg: 0.1, p50: 0.1, p95: 0.1, p99: 0.1, p999: 0.1, max: 0.1 }, for log lines.
std::string describe(const LatencyMs& latency);

}  // namespace vokta::serial_diag

template <>
struct vokta::json::Record<vokta::serial_diag::LatencyMs> {
    using T = vokta::serial_diag::LatencyMs;
    static constexpr std::string_view name = "LatencyMs";
    static constexpr auto fields = std::tuple{
        field("count", &T::count), field("avg", &T::avg),   field("p50", &T::p50), field("p95", &T::p95),
        field("p99", &T::p99),     field("p999", &T::p999), field("max", &T::max),
    };
};
