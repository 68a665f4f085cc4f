#include "desktop/runtime_engine/native_loop/native_stats.hpp"

#include <utility>

#include <nlohmann/json.hpp>

namespace vokta::runtime_engine::native_loop {

json::Value session_header(const SessionFacts& facts) {
    return json::map_object({
        {"inputPath", "native"},
        {"session", facts.session},
        {"timerLease", facts.timer_lease},
        {"hiResTimer", facts.hi_res_timer},
        {"appCursorLanHz", app_cursor_lan_hz},
        {"appCursorEsp32Hz", app_cursor_esp32_hz},
        {"build", facts.build},
    });
}

json::Value take_stats_record(router::RouterStats& router, const engine_bridge::QueueStats& queue,
                              const LoopCounters& loop, std::uint64_t degraded_waits,
                              const NativeInputReadings& input) {
    const router::RouterStats taken = std::exchange(router, router::RouterStats{.stale_samples = router.stale_samples});
    return json::map_object({
        {"queueDepthPeak", queue.depth_peak},
        {"queueMerges", queue.merges},
        {"queueFaults", queue.faults},
        {"queueCancelledItems", queue.cancelled},
        {"normalBatches", taken.normal_batches},
        {"barrierBatches", taken.barrier_batches},
        {"zeroNetBatches", taken.zero_net_batches},
        {"clearedBatches", taken.cleared_batches},
        {"rejectedAfterCancel", loop.rejected_after_cancel},
        {"droppedBeforeConfig", loop.dropped_before_config},
        {"staleSnapshots", taken.stale_snapshots},
        {"cancelledCounts", taken.cancelled_counts},
        {"wakes", loop.wakes},
        {"gateWaits", loop.gate_waits},
        {"timerDegradedWaits", degraded_waits},
        {"foregroundDrops", input.foreground_drops},
        {"noEngineDrops", input.no_engine_drops},
        {"rightAltToggles", input.right_alt_toggles},
        {"captureChanges", input.capture_changes},
        {"cursorReadFailures", input.cursor_read_failures},
        {"repeatsDropped", input.repeats_dropped},
        {"suppressedDrops", input.suppressed_drops},
        {"rimForeground", input.rim_foreground},
        {"rimSink", input.rim_sink},
        {"mousePackets", input.mouse_packets},
        {"acceptCoalesced", input.accept_coalesced},
        {"inputAttached", input.input_attached},
        {"mouseRimForeground", input.mouse_rim_foreground},
        {"captureOverlay", input.capture_overlay},
        {"overlayShown", input.overlay_shown},
        {"overlayMisses", input.overlay_misses},
    });
}

}  // namespace vokta::runtime_engine::native_loop
