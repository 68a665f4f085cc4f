#pragma once
// The worker queue's shared counters: producers raise the depth and count the touch moves they
// drop under backpressure, the worker lowers the depth as it drains its inbox.
#include <atomic>
#include <cstdint>

namespace vokta::hid_session {

// Producers drop a touch move once this many reports wait.
inline constexpr std::uint64_t move_backpressure_depth = 16;

struct HidQueueCounters {
    std::atomic<std::uint64_t> depth{0};
    std::atomic<std::uint64_t> peak_depth{0};
    std::atomic<std::uint64_t> dropped_moves{0};
    std::atomic<std::uint64_t> depth_sum_at_drops{0};
    std::atomic<std::uint64_t> peak_depth_at_drops{0};

    // One more report queued; returns the new depth.
    std::uint64_t raise_depth() {
        const std::uint64_t now = depth.fetch_add(1, std::memory_order_acq_rel) + 1;
        raise_to(peak_depth, now);
        return now;
    }
    void lower_depth() { depth.fetch_sub(1, std::memory_order_acq_rel); }

    void record_drop(std::uint64_t at_depth) {
        dropped_moves.fetch_add(1, std::memory_order_relaxed);
        depth_sum_at_drops.fetch_add(at_depth, std::memory_order_relaxed);
        raise_to(peak_depth_at_drops, at_depth);
    }

    static void raise_to(std::atomic<std::uint64_t>& peak, std::uint64_t value) {
        std::uint64_t seen = peak.load(std::memory_order_relaxed);
        while (seen < value && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
        }
    }
};

}  // namespace vokta::hid_session
