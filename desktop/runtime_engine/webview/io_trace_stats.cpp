#include "desktop/runtime_engine/webview/io_trace_stats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace vokta::runtime_engine::webview {

namespace {

double round3(double ms) { return std::round(ms * 1000.0) / 1000.0; }

double seconds_ms(std::uint64_t seconds, double nanos) {
    return (static_cast<double>(seconds) + nanos / 1'000'000'000.0) * 1000.0;
}

// From `from` to `to` in ms, unrounded; negative when `to` lies before `from`.
double span_ms(MotionInstant from, MotionInstant to) {
    const bool backwards = to < from;
    const MotionInstant& later = backwards ? from : to;
    const MotionInstant& earlier = backwards ? to : from;
    const double nanos = static_cast<double>(later.nanos) - static_cast<double>(earlier.nanos);
    const double ms = seconds_ms(later.seconds - earlier.seconds, nanos);
    return backwards ? -ms : ms;
}

json::Value number_or_null(double value) { return std::isfinite(value) ? json::Value(value) : json::Value(); }

json::Value optional_number(const std::optional<double>& value) {
    return value ? number_or_null(*value) : json::Value();
}

// A duration in ms.
double duration_ms(MotionInstant span) { return round3(seconds_ms(span.seconds, static_cast<double>(span.nanos))); }

// An instant relative to the trace start, negative before it.
double relative_ms(MotionInstant at, MotionInstant start) { return round3(span_ms(start, at)); }

// From `from` to `to` in ms, unrounded; 0 when `from` lies after `to`.
double elapsed_ms(MotionInstant from, MotionInstant to) { return std::max(span_ms(from, to), 0.0); }

struct Gaps {
    std::optional<double> min;
    std::optional<double> max;
};

Gaps arrival_gaps(const CaptureMotionBatch& batch) {
    Gaps gaps;
    std::optional<MotionInstant> prev;
    if (!batch.prev_arrival.is_absent()) {
        prev = batch.prev_arrival;
    }
    for (const MotionInstant& sample : batch.samples) {
        if (prev) {
            const double gap = elapsed_ms(*prev, sample);
            gaps.min = gaps.min ? std::min(*gaps.min, gap) : gap;
            gaps.max = gaps.max ? std::max(*gaps.max, gap) : gap;
        }
        prev = sample;
    }
    if (gaps.min) {
        gaps.min = round3(*gaps.min);
        gaps.max = round3(*gaps.max);
    }
    return gaps;
}

}  // namespace

json::Value io_trace_stats(const AccumulatedMotionBatch& accumulated, MotionInstant now, MotionInstant trace_start) {
    const CaptureMotionBatch& batch = accumulated.batch;
    json::Value arrivals = json::Value::array();
    for (const MotionInstant& sample : batch.samples) {
        arrivals.push_back(number_or_null(relative_ms(sample, trace_start)));
    }
    const Gaps gaps = arrival_gaps(batch);
    std::optional<double> prev;
    if (!batch.prev_arrival.is_absent()) {
        prev = relative_ms(batch.prev_arrival, trace_start);
    }
    std::optional<double> age;
    if (!batch.samples.empty()) {
        age = round3(elapsed_ms(batch.samples.front(), now));
    }
    return json::map_object({
        {"samples", json::Value(batch.samples_counted)},
        {"flushes", json::Value(accumulated.merged)},
        {"arr", std::move(arrivals)},
        {"arrDropped", json::Value(batch.dropped)},
        {"prevArr", optional_number(prev)},
        {"gapMinMs", optional_number(gaps.min)},
        {"gapMaxMs", optional_number(gaps.max)},
        {"flushT", number_or_null(relative_ms(batch.flush_at, trace_start))},
        {"flushTickMs", number_or_null(duration_ms(batch.flush_tick))},
        {"flushLateMaxMs", number_or_null(duration_ms(batch.flush_late_max))},
        {"flushHz", json::Value(batch.flush_hz)},
        {"emptyTicks", json::Value(batch.empty_ticks)},
        {"submitT", number_or_null(relative_ms(accumulated.arrived, trace_start))},
        {"waitMs", number_or_null(round3(elapsed_ms(accumulated.arrived, now)))},
        {"ageMs", optional_number(age)},
    });
}

}  // namespace vokta::runtime_engine::webview
