#include "desktop/runtime_engine/router/engine_state.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/passthrough/pointer_report.hpp"

namespace vokta::runtime_engine::router {

namespace {

bool app_cursor_wanted(const EngineState& state) {
    const engine_bridge::EngineSettings& settings = state.settings;
    return state.pad_enabled && !settings.cursor_mode_off && (!settings.target_ios || state.mouse_enabled) &&
           state.display_output_allowed && !aiming_active(state) && !(state.mouse_dual_use && state.mouse_passthrough);
}

// The mouse moves the pad cursor rather than passing through.
bool mouse_drives_cursor(const EngineState& state) {
    return state.mouse_dual_use ? !state.mouse_passthrough : (state.pad_enabled || !state.mouse_enabled);
}


}  // namespace

std::string_view owner_text(MotionOwner owner) {
    switch (owner) {
        case MotionOwner::aiming: return "aiming";
        case MotionOwner::passthrough: return "passthrough";
        case MotionOwner::cursor: return "cursor";
        case MotionOwner::none: break;
    }
    return "none";
}

std::string_view route_name(const KeyRoute& route) {
    static constexpr std::array<std::string_view, 6> names{"mapper",     "hid",      "hid",
                                                           "cursor_tap", "consumed", "suppressed"};
    return names.at(route.index());
}

EngineState make_engine_state(const Engine& engine, std::shared_ptr<UiCell> ui_cell,
                              std::shared_ptr<engine_bridge::EngineHost> host, const platform::MonotonicClock* clock) {
    EngineState state;
    state.settings = engine_bridge::EngineSettings::from_json(json::Value());
    state.orientation = state.settings.screen_orientation;
    state.configured_orientation = state.settings.screen_orientation;
    state.keyboard_passthrough = state.settings.keyboard_default_passthrough;
    state.mouse_passthrough = state.settings.mouse_default_passthrough;
    state.core = engine.core;
    state.pointer_ruzadi = engine.pointer_ruzadi;
    state.io_trace = engine.io_trace;
    state.host = std::move(host);
    state.ui_cell = ui_cell ? std::move(ui_cell) : std::make_shared<UiCell>();
    state.clock = clock != nullptr ? clock : &platform::system_monotonic_clock();
    return state;
}

Instant trace_now(const EngineState& state) { return state.clock->now(); }

bool aiming_active(const EngineState& state) { return state.core->aiming_active(); }

std::uint64_t pack_report(std::span<const std::uint8_t> bytes) {
    std::uint64_t out = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) {
        out |= static_cast<std::uint64_t>(bytes[i]) << (8U * i);
    }
    return out;
}

std::uint64_t pointer_report(std::uint8_t buttons, PercentPoint at, std::int8_t wheel) {
    return pack_report(passthrough::pack_pointer_report(buttons, at.x, at.y, wheel));
}

void release_mouse(EngineState& state) {
    state.mouse_buttons = 0;
    if (state.mouse_enabled) {
        if (state.settings.target_ios) {
            const auto report = passthrough::pack_pointer_report(0, state.pointer.x, state.pointer.y, 0);
            state.host->queue_mouse_report(report);
        } else {
            const std::array<std::uint8_t, 5> neutral{};
            state.host->queue_mouse_report(neutral);
        }
    }
    state.passthrough_remainder = {};
}

HostSend send_mouse_buttons(EngineState& state) {
    if (!state.mouse_enabled) {
        return {};
    }
    if (state.settings.target_ios) {
        return {true, state.host->send_pointer_report(pointer_report(state.mouse_buttons, state.pointer, 0))};
    }
    return {true, state.host->queue_mouse_motion(state.mouse_buttons, {})};
}

bool set_pointer(EngineState& state, double x, double y) {
    x = std::clamp(x, 0.0, 100.0);
    y = std::clamp(y, 0.0, 100.0);
    if (x == state.pointer.x && y == state.pointer.y) {
        return false;
    }
    state.pointer = {x, y};
    if (state.io_trace->on()) {
        state.io_trace->post_pointer({"position", x, y, trace_now(state)});
    }
    state.core->store_pointer(x, y);
    bool mirror = false;
    if (!aiming_active(state)) {
        if (auto cell = state.pointer_ruzadi->try_borrow()) {
            mirror = cell->enabled && !cell->pressed;
        }
    }
    if (mirror) {
        mirror_send(*state.pointer_ruzadi, state.pointer);
    }
    apply_app_cursor_rule(state, AppCursorForm::start_only);
    if (state.capture_active && state.settings.cursor_sensitivity != 1.0 && !state.aiming_seen &&
        mouse_drives_cursor(state)) {
        state.pointer_overlay_dirty = true;
    }
    return true;
}

bool same_matrix(const AffineMatrix& a, const AffineMatrix& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

bool transform_would_change(const EngineState& state) {
    if (!state.pending_display_transform) {
        return state.display_transform.has_value();
    }
    return !state.display_transform || !same_matrix(*state.pending_display_transform, *state.display_transform);
}

ScreenOrientation landscape_label(ScreenOrientation orientation) {
    switch (orientation) {
        case ScreenOrientation::portrait: return ScreenOrientation::landscape_left;
        case ScreenOrientation::portrait_inverted: return ScreenOrientation::landscape_right;
        case ScreenOrientation::landscape_right: return ScreenOrientation::portrait;
        case ScreenOrientation::landscape_left: return ScreenOrientation::portrait_inverted;
    }
    return orientation;
}

ScreenOrientation label_for(const EngineState& state, ScreenOrientation orientation) {
    return state.natural_is_landscape && !state.forced_orientation ? landscape_label(orientation) : orientation;
}

void make_orientation_current(EngineState& state, ScreenOrientation orientation) {
    state.orientation = orientation;
    state.display_transform = state.pending_display_transform;
    if (auto table = state.core->fingers()->try_borrow()) {
        table->set_orientation(std::to_underlying(orientation));
        table->set_transform(state.display_transform);
    }
    state.orientation_label = label_for(state, orientation);
    state.ui_dirty = true;
}

void apply_orientation(EngineState& state, ScreenOrientation orientation) {
    const bool changes = orientation != state.orientation || transform_would_change(state);
    make_orientation_current(state, orientation);
    if (changes) {
        const std::size_t rearmed = state.core->resync();
        state.io_trace->record_scalar_event("engine_release_repress", json::ScalarFields({{"rearmed", rearmed}}));
    }
    apply_app_cursor_rule(state, AppCursorForm::full);
}

void apply_app_cursor_rule(EngineState& state, AppCursorForm form) {
    const bool wanted = app_cursor_wanted(state);
    if (form == AppCursorForm::full && !wanted && state.app_cursor_running) {
        state.host->stop_app_cursor();
        state.app_cursor_running = false;
        return;
    }
    if (wanted && !state.settings.target_ios && !state.app_cursor_running) {
        state.host->start_app_cursor();
        state.app_cursor_running = true;
    }
}

void apply_pointer_mirror_rule(EngineState& state) {
    const bool base = state.pad_enabled && !state.settings.cursor_mode_off;
    const bool phone_pointer = base && state.mouse_enabled && state.settings.target_ios;
    auto mirror = state.pointer_ruzadi->try_borrow();
    if (!mirror) {
        return;
    }
    mirror->home = mirror_home_point;
    if (phone_pointer && state.display_output_allowed) {
        mirror->enabled = !(state.mouse_dual_use && state.mouse_passthrough);
        mirror->home_mode = state.aiming_park;
    } else {
        mirror->enabled = false;
        mirror->home_mode = phone_pointer && state.aiming_park;
    }
}

void release_passthrough_keyboard(EngineState& state) {
    if (state.keyboard_enabled) {
        state.host->send_keyboard_report(0);
    }
    state.passthrough_keyboard = passthrough::PassthroughKeyboard{};
}

}  // namespace vokta::runtime_engine::router
