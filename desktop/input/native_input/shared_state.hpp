#pragma once
// The process-wide side of native input that outlives its workers: generations and
// registration owners, the preferences, the counters, and the capture-request block where the engine's
// capture request meets the worker's published capture state.
//
// Lock order: worker slot, then detached; worker slot, then clip; spec, then clip; spec, then
// the native target's lock (a leaf). The status reads slot, detached and spec one at a time.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "desktop/runtime_engine/engine_bridge/native_capture.hpp"
#include "platform/native_input_desktop.hpp"

namespace vokta::runtime_engine::engine_bridge {
class NativeTarget;
}

namespace vokta::native_input {

inline constexpr std::uint8_t mode_none = 2;

// Read and reset by the engine's periodic statistics.
struct Counters {
    std::atomic<std::uint64_t> foreground_drops{0};
    std::atomic<std::uint64_t> no_engine_drops{0};
    std::atomic<std::uint64_t> right_alt_toggles{0};
    std::atomic<std::uint64_t> capture_changes{0};
    std::atomic<std::uint64_t> cursor_read_failures{0};
    std::atomic<std::uint64_t> repeats_dropped{0};
    std::atomic<std::uint64_t> suppressed_drops{0};
    std::atomic<std::uint64_t> rim_foreground{0};
    std::atomic<std::uint64_t> rim_sink{0};
    std::atomic<std::uint64_t> mouse_packets{0};
    std::atomic<std::uint64_t> mouse_rim_foreground{0};
    std::atomic<std::uint64_t> overlay_misses{0};
};

// Under the capture-request lock. The engine session, its queue and its capture request live in the native target.
struct SpecBlock {
    std::uint64_t spec_owner = 0;
    std::uint64_t requested_revision = 0;
    std::uint64_t revision_counter = 0;
    bool wanted = false;
    std::uint64_t applied_revision = 0;
    bool captured = false;
    bool foreground = false;
    bool foreground_hook = false;
    std::uint8_t mode = mode_none;
    std::string last_error;
};

struct SharedState {
    explicit SharedState(runtime_engine::engine_bridge::NativeTarget& target_) : target(target_) {}

    runtime_engine::engine_bridge::NativeTarget& target;

    std::atomic<std::uint64_t> next_generation{1};
    std::atomic<std::uint64_t> current_generation{0};  // written under the clip lock
    std::atomic<std::uint64_t> mouse_owner{0};
    std::atomic<std::uint64_t> keyboard_owner{0};
    std::atomic<std::uint64_t> overlay_shown_owner{0};
    std::atomic<std::uint64_t> input_attached_owner{0};
    std::atomic<platform::WindowId> mapping_window{0};
    std::atomic<bool> probe_holds_raw_input{false};
    std::atomic<bool> capture_overlay{true};
    std::atomic<bool> accept_coalesced{false};
    Counters counters;

    // Guards every system-wide step (registrations, confinement) and the current generation.
    std::mutex clip_mutex;
    // The current worker's desktop, under the clip lock; none between workers.
    std::shared_ptr<platform::InputDesktop> desktop;

    std::mutex spec_mutex;
    SpecBlock spec;
};

// Stores the engine session's capture request under the capture-request lock; the new requested revision.
std::uint64_t store_capture_spec(SharedState& shared, std::uint64_t session,
                                 const runtime_engine::engine_bridge::NativeCaptureSpec& spec);

}  // namespace vokta::native_input
