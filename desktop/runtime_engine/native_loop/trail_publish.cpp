#include "desktop/runtime_engine/native_loop/trail_publish.hpp"

namespace vokta::runtime_engine::native_loop {

std::optional<router::Instant> publish_due(router::TrailState& trail, bool& refresh_pending, router::Instant now,
                                           double now_ms, const TrailPublish& publish) {
    if (!(trail.enabled && trail.changed) && !refresh_pending) {
        return std::nullopt;
    }
    if (trail.last_publish && now - *trail.last_publish < trail_interval) {
        return *trail.last_publish + trail_interval;
    }
    trail.changed = false;
    refresh_pending = false;
    trail.last_publish = now;
    if (publish) {
        TrailFrame frame;
        if (trail.pointer_dot) {
            frame.pointer = trail.pointer;
        }
        if (trail.enabled) {
            frame.slots = trail.slots;
        }
        frame.at_ms = now_ms;
        publish(frame);
    }
    return std::nullopt;
}

bool pointer_dot_visible(const router::EngineState& state) {
    if (!state.capture_active || state.settings.cursor_sensitivity == 1.0 || state.aiming_seen) {
        return false;
    }
    if (state.mouse_dual_use) {
        return !state.mouse_passthrough;
    }
    return state.pad_enabled || !state.mouse_enabled;
}

}  // namespace vokta::runtime_engine::native_loop
