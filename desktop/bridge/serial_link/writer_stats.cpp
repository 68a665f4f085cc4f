#include "desktop/bridge/serial_link/writer_stats.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vokta::serial_link {

namespace {

using namespace std::chrono_literals;

WriterHistogram queue_wait_histogram(WriteClass write_class) {
    switch (write_class) {
        case WriteClass::hid: return WriterHistogram::queue_wait_hid;
        case WriteClass::reliable: return WriterHistogram::queue_wait_reliable;
        case WriteClass::cursor: return WriterHistogram::queue_wait_cursor;
        case WriteClass::control: break;
    }
    return WriterHistogram::queue_wait_control;
}

std::uint64_t& class_frames(WriterStatSet& set, WriteClass write_class) {
    switch (write_class) {
        case WriteClass::hid: return set.frames_hid;
        case WriteClass::reliable: return set.frames_reliable;
        case WriteClass::cursor: return set.frames_cursor;
        case WriteClass::control: break;
    }
    return set.frames_control;
}

WriterHistogram gap_histogram(GapClass gap) {
    return static_cast<WriterHistogram>(static_cast<std::size_t>(WriterHistogram::gap_back_to_back) +
                                        static_cast<std::size_t>(gap));
}

template <class Figure>
auto by_gap_class(const WriterStatSet& set, Figure&& figure) {
    using T = std::decay_t<decltype(figure(set.histograms[0]))>;
    return ByGapClass<T>{
        .back_to_back = figure(set.histogram(gap_histogram(GapClass::back_to_back))),
        .warm = figure(set.histogram(gap_histogram(GapClass::warm))),
        .cooling = figure(set.histogram(gap_histogram(GapClass::cooling))),
        .cold = figure(set.histogram(gap_histogram(GapClass::cold))),
    };
}

double rounded(double value, double scale) { return std::round(value * scale) / scale; }

template <class Change>
void in_both(WriterStats& stats, Change&& change) {
    change(stats.window);
    change(stats.total);
}

}  // namespace

GapClass gap_class_after(std::optional<std::chrono::nanoseconds> since_previous_completion) {
    if (!since_previous_completion) {
        return GapClass::cold;
    }
    const auto gap = *since_previous_completion;
    if (gap < 1ms) {
        return GapClass::back_to_back;
    }
    if (gap < 10ms) {
        return GapClass::warm;
    }
    return gap < 100ms ? GapClass::cooling : GapClass::cold;
}

void WriterStatSet::clear() { *this = WriterStatSet{}; }

void WriterStats::follow_epoch(std::uint64_t epoch) {
    if (epoch != epoch_seen) {
        total.clear();
        epoch_seen = epoch;
    }
}

void WriterStats::record_queue_wait(WriteClass write_class, std::chrono::nanoseconds waited) {
    in_both(*this, [&](WriterStatSet& set) {
        set.histogram(queue_wait_histogram(write_class)).record(waited);
        ++class_frames(set, write_class);
    });
}

void WriterStats::record_port_write(std::chrono::nanoseconds took) {
    in_both(*this, [&](WriterStatSet& set) { set.histogram(WriterHistogram::port_write).record(took); });
}

void WriterStats::record_port_flush(std::chrono::nanoseconds took) {
    in_both(*this, [&](WriterStatSet& set) { set.histogram(WriterHistogram::port_flush).record(took); });
}

void WriterStats::record_completion(std::chrono::nanoseconds took, GapClass gap) {
    in_both(*this, [&](WriterStatSet& set) {
        set.histogram(WriterHistogram::write_complete).record(took);
        set.histogram(gap_histogram(gap)).record(took);
    });
}

void WriterStats::record_batch(std::size_t requests, std::size_t bytes, bool failed, SteadyTime now) {
    in_both(*this, [&](WriterStatSet& set) {
        if (!set.first_batch_at) {
            set.first_batch_at = now;
        }
        ++set.batches;
        set.frames += requests;
        set.bytes += bytes;
        set.frames_per_batch_max = std::max<std::uint64_t>(set.frames_per_batch_max, requests);
        set.bytes_per_batch_max = std::max<std::uint64_t>(set.bytes_per_batch_max, bytes);
        if (failed) {
            ++set.write_errors;
        }
    });
}

void WriterStats::record_zero_write() {
    in_both(*this, [](WriterStatSet& set) { ++set.zero_writes; });
}

void WriterStats::record_stall() {
    in_both(*this, [](WriterStatSet& set) { ++set.write_stalls; });
}

void WriterStats::record_deadline_hits(std::uint64_t hits) {
    in_both(*this, [&](WriterStatSet& set) { set.cursor_deadline_hits += hits; });
}

WriterWindowSnapshot build_window_snapshot(const WriterStatSet& set, SteadyTime now, bool with_gap_summaries) {
    WriterWindowSnapshot snapshot;
    if (const auto since = set.first_batch_at ? set.first_batch_at : set.window_start) {
        snapshot.window_secs = rounded(std::chrono::duration<double>(now - *since).count(), 1000);
    }
    snapshot.batches = set.batches;
    snapshot.frames = set.frames;
    snapshot.bytes = set.bytes;
    if (set.batches > 0) {
        snapshot.frames_per_batch_avg = rounded(static_cast<double>(set.frames) / static_cast<double>(set.batches), 10);
    }
    snapshot.frames_per_batch_max = set.frames_per_batch_max;
    snapshot.bytes_per_batch_max = set.bytes_per_batch_max;
    snapshot.port_write_ms = latency_summary(set.histogram(WriterHistogram::port_write));
    snapshot.write_complete_ms = latency_summary(set.histogram(WriterHistogram::write_complete));
    snapshot.port_flush_ms = latency_summary(set.histogram(WriterHistogram::port_flush));
    snapshot.queue_wait_hid_ms = latency_summary(set.histogram(WriterHistogram::queue_wait_hid));
    snapshot.queue_wait_cursor_ms = latency_summary(set.histogram(WriterHistogram::queue_wait_cursor));
    snapshot.queue_wait_reliable_ms = latency_summary(set.histogram(WriterHistogram::queue_wait_reliable));
    snapshot.queue_wait_control_ms = latency_summary(set.histogram(WriterHistogram::queue_wait_control));
    snapshot.write_errors = set.write_errors;
    snapshot.zero_writes = set.zero_writes;
    snapshot.write_stalls = set.write_stalls;
    snapshot.frames_hid = set.frames_hid;
    snapshot.frames_cursor = set.frames_cursor;
    snapshot.frames_reliable = set.frames_reliable;
    snapshot.frames_control = set.frames_control;
    snapshot.cursor_deadline_hits = set.cursor_deadline_hits;
    snapshot.write_gap_counts = by_gap_class(set, [](const serial_diag::LatencyHistogram& histogram) {
        return histogram.count;
    });
    if (with_gap_summaries) {
        snapshot.write_gap_ms = by_gap_class(set, serial_diag::latency_summary);
    }
    return snapshot;
}

std::optional<WindowClose> roll_writer_window(WriterStats& stats, SteadyTime now) {
    auto& window = stats.window;
    if (!window.window_start) {
        window.window_start = now;
    }
    if (window.batches == 0 || now - *window.window_start < writer_window_length) {
        return std::nullopt;
    }
    WindowClose closed{.window = build_window_snapshot(window, now, false),
                       .cumulative = build_window_snapshot(stats.total, now, true)};
    window.clear();
    window.window_start = now;
    return closed;
}

}  // namespace vokta::serial_link
