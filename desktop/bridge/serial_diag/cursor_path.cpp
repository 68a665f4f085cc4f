#include "desktop/bridge/serial_diag/cursor_path.hpp"

#include <cstddef>

#include "desktop/bridge/serial_diag/diag_epoch.hpp"

namespace vokta::serial_diag {

void CursorPathHistograms::record(CursorPathHistogram which, std::uint64_t micros) {
    const std::scoped_lock lock(mutex_);
    histograms_[static_cast<std::size_t>(which)].record(micros);
}

void CursorPathHistograms::record(CursorPathHistogram which, std::chrono::nanoseconds duration) {
    const std::scoped_lock lock(mutex_);
    histograms_[static_cast<std::size_t>(which)].record(duration);
}

void CursorPathHistograms::reset(std::uint64_t generation) {
    const std::scoped_lock lock(mutex_);
    generation_ = generation;
    for (auto& histogram : histograms_) {
        histogram.clear();
    }
}

std::uint64_t CursorPathHistograms::generation() const {
    const std::scoped_lock lock(mutex_);
    return generation_;
}

std::optional<LatencyMs> CursorPathHistograms::summary(CursorPathHistogram which) const {
    const std::scoped_lock lock(mutex_);
    const auto& histogram = histograms_[static_cast<std::size_t>(which)];
    if (histogram.count == 0) {
        return std::nullopt;
    }
    return latency_summary(histogram);
}

CursorPathHistograms& cursor_path_histograms() {
    static CursorPathHistograms histograms;
    return histograms;
}

void CadenceFigures::clear() {
    for (auto* figure : {&first_send_us, &last_send_us, &paced_gap_us, &break_gap_us, &breaks}) {
        figure->store(0, std::memory_order_relaxed);
    }
}

CadenceFigures& cadence_figures() {
    static CadenceFigures figures;
    return figures;
}

void record_outbox_value(std::uint64_t micros) { cursor_path_histograms().record(CursorPathHistogram::host, micros); }

void record_value(std::uint64_t micros) { cursor_path_histograms().record(CursorPathHistogram::age, micros); }

void record_duration(std::chrono::nanoseconds duration) {
    cursor_path_histograms().record(CursorPathHistogram::tick_late, duration);
}

std::uint64_t reset() {
    const auto generation = bump_diagnostics_epoch();
    cadence_figures().clear();
    cursor_path_histograms().reset(generation);
    return generation;
}

std::optional<LatencyMs> duration_summary() { return cursor_path_histograms().summary(CursorPathHistogram::tick_late); }

std::pair<std::optional<LatencyMs>, std::optional<LatencyMs>> histogram_summaries() {
    const auto& histograms = cursor_path_histograms();
    return {histograms.summary(CursorPathHistogram::host), histograms.summary(CursorPathHistogram::age)};
}

}  // namespace vokta::serial_diag
