#pragma once
// What the serial writer measures of every batch it writes: how long requests waited in their
// class queue, how long the port write call and the whole write took (overall and by how long
// the port had been idle before), how much went out and how often writes failed, took nothing or
// stalled. Two sets are kept: a window that is summarised and emptied about once a second, and a
// cumulative one that runs from the last diagnostics epoch change.
//
// Only the writer thread records and builds; the sets are allocated once when the writer starts,
// so recording never allocates.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>

#include "common/json/record.hpp"
#include "desktop/bridge/serial_diag/latency_histogram.hpp"
#include "desktop/bridge/serial_link/link_state.hpp"
#include "desktop/bridge/serial_link/write_class.hpp"

namespace vokta::serial_link {

inline constexpr std::chrono::seconds writer_window_length{1};

// How long the port had been idle when a batch was issued: since the previous write's completion
// under 1 ms, under 10 ms, under 100 ms, or longer (or no write completed before).
enum class GapClass : std::uint8_t { back_to_back = 0, warm = 1, cooling = 2, cold = 3 };

GapClass gap_class_after(std::optional<std::chrono::nanoseconds> since_previous_completion);

// The histograms of a set, in this order.
enum class WriterHistogram : std::uint8_t {
    port_write,      // the port write call of a batch
    write_complete,  // from issuing a batch to its completion
    port_flush,      // the flush after a batch that asked for one
    queue_wait_hid,
    queue_wait_cursor,
    queue_wait_reliable,
    queue_wait_control,
    gap_back_to_back,  // write_complete again, by the batch's gap class
    gap_warm,
    gap_cooling,
    gap_cold,
};
inline constexpr std::size_t writer_histogram_count = 11;

struct WriterStatSet {
    std::array<serial_diag::LatencyHistogram, writer_histogram_count> histograms{};
    std::uint64_t batches = 0;
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
    std::uint64_t frames_per_batch_max = 0;
    std::uint64_t bytes_per_batch_max = 0;
    // Failed batches, not counting those that failed because the port took nothing.
    std::uint64_t write_errors = 0;
    // Port writes that took nothing and were tried again; writes given up after the last retry.
    std::uint64_t zero_writes = 0;
    std::uint64_t write_stalls = 0;
    std::uint64_t frames_hid = 0;
    std::uint64_t frames_reliable = 0;
    std::uint64_t frames_cursor = 0;
    std::uint64_t frames_control = 0;
    // Cursor requests taken first because they had waited 16 ms.
    std::uint64_t cursor_deadline_hits = 0;
    std::optional<SteadyTime> first_batch_at;
    // The window set only: when the current window began.
    std::optional<SteadyTime> window_start;

    [[nodiscard]] serial_diag::LatencyHistogram& histogram(WriterHistogram which) {
        return histograms[static_cast<std::size_t>(which)];
    }
    [[nodiscard]] const serial_diag::LatencyHistogram& histogram(WriterHistogram which) const {
        return histograms[static_cast<std::size_t>(which)];
    }
    // Back to empty, the window start included.
    void clear();
};

// Every recording goes into both sets.
struct WriterStats {
    WriterStatSet window;
    WriterStatSet total;
    // The diagnostics epoch the cumulative set belongs to.
    std::uint64_t epoch_seen = 0;

    // Empties the cumulative set when the epoch moved on since it was last seen.
    void follow_epoch(std::uint64_t epoch);
    // Also counts the request under its class.
    void record_queue_wait(WriteClass write_class, std::chrono::nanoseconds waited);
    void record_port_write(std::chrono::nanoseconds took);
    void record_port_flush(std::chrono::nanoseconds took);
    void record_completion(std::chrono::nanoseconds took, GapClass gap);
    void record_batch(std::size_t requests, std::size_t bytes, bool failed, SteadyTime now);
    void record_zero_write();
    void record_stall();
    void record_deadline_hits(std::uint64_t hits);
};

// One figure for each gap class.
template <class T>
struct ByGapClass {
    T back_to_back{};
    T warm{};
    T cooling{};
    T cold{};
    friend bool operator==(const ByGapClass&, const ByGapClass&) = default;
};
using WriteGapCounts = ByGapClass<std::uint64_t>;
using WriteGapLatency = ByGapClass<serial_diag::LatencyMs>;

// A set summarised, for the diagnostics and the window log.
struct WriterWindowSnapshot {
    // Seconds covered, rounded to 3 decimals.
    double window_secs = 0;
    // 0 when built; set to the snapshot's age by whoever reads a stored one.
    std::uint64_t age_ms = 0;
    std::uint64_t batches = 0;
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
    // Rounded to 1 decimal; 0 without batches.
    double frames_per_batch_avg = 0;
    std::uint64_t frames_per_batch_max = 0;
    std::uint64_t bytes_per_batch_max = 0;
    serial_diag::LatencyMs port_write_ms;
    serial_diag::LatencyMs write_complete_ms;
    serial_diag::LatencyMs port_flush_ms;
    serial_diag::LatencyMs queue_wait_hid_ms;
    serial_diag::LatencyMs queue_wait_cursor_ms;
    serial_diag::LatencyMs queue_wait_reliable_ms;
    serial_diag::LatencyMs queue_wait_control_ms;
    std::uint64_t write_errors = 0;
    std::uint64_t zero_writes = 0;
    std::uint64_t write_stalls = 0;
    std::uint64_t frames_hid = 0;
    std::uint64_t frames_cursor = 0;
    std::uint64_t frames_reliable = 0;
    std::uint64_t frames_control = 0;
    std::uint64_t cursor_deadline_hits = 0;
    WriteGapCounts write_gap_counts;
    // Cumulative snapshots only.
    std::optional<WriteGapLatency> write_gap_ms;
    friend bool operator==(const WriterWindowSnapshot&, const WriterWindowSnapshot&) = default;
};

// windowSecs runs from the set's first batch, or from the window's start before one.
WriterWindowSnapshot build_window_snapshot(const WriterStatSet& set, SteadyTime now, bool with_gap_summaries);

struct WindowClose {
    WriterWindowSnapshot window;      // without gap summaries
    WriterWindowSnapshot cumulative;  // with them
};

// Called after every completed batch. A window closes once it holds a batch and began at least
// 1 s ago; the window set is then emptied and a new window begins now. An idle writer therefore
// closes no windows.
std::optional<WindowClose> roll_writer_window(WriterStats& stats, SteadyTime now);

}  // namespace vokta::serial_link

template <class F>
struct vokta::json::Record<vokta::serial_link::ByGapClass<F>> {
    using T = vokta::serial_link::ByGapClass<F>;
    static constexpr std::string_view name = "ByGapClass";
    static constexpr auto fields = std::tuple{
        field("backToBack", &T::back_to_back),
        field("warm", &T::warm),
        field("cooling", &T::cooling),
        field("cold", &T::cold),
    };
};

template <>
struct vokta::json::Record<vokta::serial_link::WriterWindowSnapshot> {
    using T = vokta::serial_link::WriterWindowSnapshot;
    static constexpr std::string_view name = "WriterWindowSnapshot";
    static constexpr auto fields = std::tuple{
        field("windowSecs", &T::window_secs),
        field("ageMs", &T::age_ms),
        field("batches", &T::batches),
        field("frames", &T::frames),
        field("bytes", &T::bytes),
        field("framesPerBatchAvg", &T::frames_per_batch_avg),
        field("framesPerBatchMax", &T::frames_per_batch_max),
        field("bytesPerBatchMax", &T::bytes_per_batch_max),
        field("portWriteMs", &T::port_write_ms),
        field("writeCompleteMs", &T::write_complete_ms),
        field("portFlushMs", &T::port_flush_ms),
        field("queueWaitHidMs", &T::queue_wait_hid_ms),
        field("queueWaitCursorMs", &T::queue_wait_cursor_ms),
        field("queueWaitReliableMs", &T::queue_wait_reliable_ms),
        field("queueWaitControlMs", &T::queue_wait_control_ms),
        field("writeErrors", &T::write_errors),
        field("zeroWrites", &T::zero_writes),
        field("writeStalls", &T::write_stalls),
        field("framesHid", &T::frames_hid),
        field("framesCursor", &T::frames_cursor),
        field("framesReliable", &T::frames_reliable),
        field("framesControl", &T::frames_control),
        field("cursorDeadlineHits", &T::cursor_deadline_hits),
        field("writeGapCounts", &T::write_gap_counts),
        field("writeGapMs", &T::write_gap_ms).skip_if_none(),
    };
};
