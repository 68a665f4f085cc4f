#pragma once
// The raw samples and counters with which the mapping window's mouse capture hands summed motion
// to the engine side. The engine side only merges and forwards them; the I/O trace turns them
// into statistics.
#include <chrono>
#include <cstdint>
#include <vector>

namespace vokta::runtime_engine::webview {

// A monotonic instant (or a duration) as seconds and nanoseconds since the clock's origin.
struct MotionInstant {
    std::uint64_t seconds = 0;
    std::uint32_t nanos = 0;

    // The nanoseconds value that marks an instant as absent.
    static constexpr std::uint32_t absent_nanos = 4'294'967'295U;
    static constexpr MotionInstant absent() { return MotionInstant{0, absent_nanos}; }
    [[nodiscard]] constexpr bool is_absent() const { return nanos == absent_nanos; }

    static MotionInstant from(std::chrono::steady_clock::time_point at);
    static MotionInstant from(std::chrono::nanoseconds span);

    // Seconds first, then nanoseconds.
    friend constexpr auto operator<=>(const MotionInstant&, const MotionInstant&) = default;
};

struct CaptureMotionBatch {
    std::vector<MotionInstant> samples;  // arrival instant of each raw sample, in arrival order
    MotionInstant flush_at;              // the capture's flush time
    MotionInstant flush_tick;            // the capture's flush tick period (a duration)
    MotionInstant flush_late_max;        // the capture's largest flush lateness (a duration)
    MotionInstant prev_arrival = MotionInstant::absent();  // last sample before this batch
    std::uint64_t samples_counted = 0;   // raw samples the capture counted
    std::uint32_t dropped = 0;           // samples not kept
    std::uint32_t flush_hz = 0;          // the capture's flush rate
    std::uint32_t empty_ticks = 0;       // capture ticks that found nothing to flush
};

// The batches gathered since the engine's last take, merged into one.
struct AccumulatedMotionBatch {
    CaptureMotionBatch batch;
    MotionInstant arrived;      // when the first of them reached the accumulator
    std::uint32_t merged = 0;   // how many were merged
};

// At most this many samples are kept in an accumulated batch; the rest count as dropped.
inline constexpr std::size_t max_kept_samples = 256;

}  // namespace vokta::runtime_engine::webview
