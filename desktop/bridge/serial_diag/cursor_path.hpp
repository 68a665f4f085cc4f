#pragma once
// The app cursor path's own figures for the process, apart from any link: how long samples took
// to leave the host, how old they were when the cursor stream sent them, how late the stream
// woke, and the stream's cadence. A diagnostics session empties them when it starts.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "desktop/bridge/serial_diag/latency_histogram.hpp"

namespace vokta::serial_diag {

enum class CursorPathHistogram : std::uint8_t {
    host,       // sample time to leaving the host: after the UDP send, or the serial write's completion
    age,        // the sample's age when the stream tried to send it
    tick_late,  // how late the stream woke after its planned deadline
};

// The three histograms under one lock, held only to add a value or take a summary; the
// histograms live inside, so recording never allocates.
class CursorPathHistograms {
public:
    void record(CursorPathHistogram which, std::uint64_t micros);
    void record(CursorPathHistogram which, std::chrono::nanoseconds duration);
    // Empties all three and keeps the generation of the reset.
    void reset(std::uint64_t generation);
    [[nodiscard]] std::uint64_t generation() const;
    // None while the histogram holds no value.
    [[nodiscard]] std::optional<LatencyMs> summary(CursorPathHistogram which) const;

private:
    mutable std::mutex mutex_;
    std::array<LatencyHistogram, 3> histograms_{};
    std::uint64_t generation_ = 0;
};

CursorPathHistograms& cursor_path_histograms();

// The cursor stream's cadence, in microseconds on its own clock: its first and last send, the
// gaps it paced and those it broke off, and how often it broke off.
struct CadenceFigures {
    std::atomic<std::uint64_t> first_send_us{0};
    std::atomic<std::uint64_t> last_send_us{0};
    std::atomic<std::uint64_t> paced_gap_us{0};
    std::atomic<std::uint64_t> break_gap_us{0};
    std::atomic<std::uint64_t> breaks{0};

    void clear();
};

CadenceFigures& cadence_figures();

// Into the process's histograms: host, age and tick lateness.
void record_outbox_value(std::uint64_t micros);
void record_value(std::uint64_t micros);
void record_duration(std::chrono::nanoseconds duration);

// The start of a diagnostics session: moves the diagnostics epoch on (the serial writer starts
// its cumulative figures afresh), clears the cadence and empties the histograms. The census and
// the egress counters run on. Returns the new generation.
std::uint64_t reset();

// Tick lateness; none while empty.
std::optional<LatencyMs> duration_summary();
// Host and age; each none while empty.
std::pair<std::optional<LatencyMs>, std::optional<LatencyMs>> histogram_summaries();

}  // namespace vokta::serial_diag
