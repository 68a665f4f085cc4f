#pragma once
// The two I/O-trace records a native engine writes about itself: "native_session", the header
// that opens every trace it records into, and the periodic "native_input_stats" with the
// counters of the queue, the router, the loop, the waiter and the native input worker.
#include <cstdint>
#include <string>

#include "common/json/value.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_input_queue.hpp"
#include "desktop/runtime_engine/router/engine_state.hpp"

namespace vokta::runtime_engine::native_loop {

inline constexpr std::uint64_t app_cursor_lan_hz = 125;
inline constexpr std::uint64_t app_cursor_esp32_hz = 60;

// The native input worker's counters (swapped with zero when read) and states.
struct NativeInputReadings {
    std::uint64_t foreground_drops = 0;
    std::uint64_t no_engine_drops = 0;
    std::uint64_t right_alt_toggles = 0;
    std::uint64_t capture_changes = 0;
    std::uint64_t cursor_read_failures = 0;
    std::uint64_t repeats_dropped = 0;
    std::uint64_t suppressed_drops = 0;
    std::uint64_t rim_foreground = 0;
    std::uint64_t rim_sink = 0;
    std::uint64_t mouse_packets = 0;
    std::uint64_t mouse_rim_foreground = 0;
    std::uint64_t overlay_misses = 0;
    bool accept_coalesced = false;
    bool input_attached = false;
    bool capture_overlay = false;
    bool overlay_shown = false;
};

// Counted by the loop itself between two stats records.
struct LoopCounters {
    std::uint64_t rejected_after_cancel = 0;
    std::uint64_t dropped_before_config = 0;
    std::uint64_t wakes = 0;
    std::uint64_t gate_waits = 0;
};

struct SessionFacts {
    std::string build;  // the program's version
    std::uint64_t session = 0;
    bool timer_lease = false;
    bool hi_res_timer = false;
};

// The "native_session" header; its keys sorted.
json::Value session_header(const SessionFacts& facts);

// The "native_input_stats" record; its keys sorted. Takes (zeroes) the router's flush statistics.
json::Value take_stats_record(router::RouterStats& router, const engine_bridge::QueueStats& queue,
                              const LoopCounters& loop, std::uint64_t degraded_waits, const NativeInputReadings& input);

}  // namespace vokta::runtime_engine::native_loop
