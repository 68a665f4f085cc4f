#include "desktop/bridge/serial_diag/latency_histogram.hpp"

#include <algorithm>
#include <limits>

#include "common/json/describe.hpp"

namespace vokta::serial_diag {

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

double as_ms(std::uint64_t micros) { return static_cast<double>(micros) / 1000.0; }

// ceil(count × per_mille / 1000) without overflow or rounding error, at least 1.
std::uint64_t quantile_rank(std::uint64_t count, std::uint64_t per_mille) {
    const auto rank = count / 1000 * per_mille + (count % 1000 * per_mille + 999) / 1000;
    return std::max<std::uint64_t>(rank, 1);
}

std::uint64_t quantile_micros(const LatencyHistogram& histogram, std::uint64_t per_mille) {
    const auto rank = quantile_rank(histogram.count, per_mille);
    std::uint64_t seen = 0;
    for (std::size_t bucket = 0; bucket + 1 < latency_bucket_count; ++bucket) {
        seen += histogram.buckets[bucket];
        if (seen >= rank) {
            return std::min(latency_bucket_upper(bucket), histogram.max);
        }
    }
    return histogram.max;
}

}  // namespace

void LatencyHistogram::record(std::uint64_t micros) {
    auto& bucket = buckets[latency_bucket(micros)];
    if (bucket != std::numeric_limits<std::uint32_t>::max()) {
        ++bucket;
    }
    count = saturating_add(count, 1);
    sum = saturating_add(sum, micros);
    max = std::max(max, micros);
}

void LatencyHistogram::record(std::chrono::nanoseconds duration) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
    record(micros > 0 ? static_cast<std::uint64_t>(micros) : std::uint64_t{0});
}

void LatencyHistogram::clear() { *this = LatencyHistogram{}; }

LatencyMs latency_summary(const LatencyHistogram& histogram) {
    LatencyMs summary;
    summary.max = as_ms(histogram.max);
    if (histogram.count == 0) {
        return summary;
    }
    summary.count = histogram.count;
    summary.avg = as_ms(histogram.sum / histogram.count);
    summary.p50 = as_ms(quantile_micros(histogram, 500));
    summary.p95 = as_ms(quantile_micros(histogram, 950));
    summary.p99 = as_ms(quantile_micros(histogram, 990));
    summary.p999 = as_ms(quantile_micros(histogram, 999));
    return summary;
}

std::string describe(const LatencyMs& latency) {
    return "LatencyMs { count: " + std::to_string(latency.count) + ", avg: " + json::float_text(latency.avg) +
           ", p50: " + json::float_text(latency.p50) + ", p95: " + json::float_text(latency.p95) +
           ", p99: " + json::float_text(latency.p99) + ", p999: " + json::float_text(latency.p999) +
           ", max: " + json::float_text(latency.max) + " }";
}

}  // namespace vokta::serial_diag
