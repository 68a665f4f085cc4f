#include "desktop/runtime_engine/router/engine_events.hpp"

#include <cmath>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/profile/engine_config.hpp"
#include "desktop/runtime_engine/router/native_capture_request.hpp"
#include "desktop/runtime_engine/router/surface_rotation.hpp"

namespace vokta::runtime_engine::router {

namespace {

using namespace engine_bridge::events;

constexpr std::uint32_t pointer_update_hz = 125;

const json::Value* member(const json::Value* object, std::string_view key) {
    if (object == nullptr || !object->is_object()) {
        return nullptr;
    }
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &*found;
}

struct Channels {
    bool pad = false;
    bool keyboard = false;
    bool mouse = false;
};

Channels channels_of(const json::Value& payload) {
    Channels out;
    const json::Value* list = member(member(&payload, "config"), "channels");
    if (list == nullptr || !list->is_array()) {
        return out;
    }
    for (const json::Value& entry : *list) {
        if (!entry.is_string()) {
            continue;
        }
        const auto& text = entry.get_ref<const std::string&>();
        out.pad = out.pad || text == "pad";
        out.keyboard = out.keyboard || text == "keyboard";
        out.mouse = out.mouse || text == "mouse";
    }
    return out;
}

void record_native_config(EngineState& state) {
    const engine_bridge::EngineSettings& settings = state.settings;
    const rate_gate::Pace pace = rate_gate::aiming_pace(settings.mouse_report_rate_cap);
    state.io_trace->record_scalar_event(
        "native_config",
        json::ScalarFields(
            {{"aimingRateCap", settings.mouse_report_rate_cap},
             {"aimingSlackUs", std::chrono::duration_cast<std::chrono::microseconds>(pace.slack).count()},
             {"pointerUpdateHz", pointer_update_hz},
             {"targetPlatform", settings.target_ios ? "ios" : "android"},
             {"cursorGain", settings.cursor_sensitivity},
             {"passthroughGain", settings.passthrough_sensitivity},
             {"pad", state.pad_enabled},
             {"keyboard", state.keyboard_enabled},
             {"mouse", state.mouse_enabled}}));
}

void apply_modes(EngineState& state) {
    const ModeDefaultsKey key{static_cast<std::uint8_t>(state.keyboard_dual_use),
                              static_cast<std::uint8_t>(state.mouse_dual_use),
                              static_cast<std::uint8_t>(state.settings.keyboard_default_passthrough),
                              static_cast<std::uint8_t>(state.settings.mouse_default_passthrough)};
    if (key == state.mode_defaults_key) {
        return;
    }
    state.mode_defaults_key = key;
    state.keyboard_passthrough = state.settings.keyboard_default_passthrough;
    state.mouse_passthrough = state.settings.mouse_default_passthrough;
    state.ui_dirty = true;
}

void apply_configured_orientation(EngineState& state) {
    const ScreenOrientation wanted = state.settings.screen_orientation;
    if (state.orientation_initialised && wanted == state.configured_orientation) {
        return;
    }
    state.orientation_initialised = true;
    state.configured_orientation = wanted;
    make_orientation_current(state, wanted);
}

void apply_load(EngineState& state, Load load, Instant now) {
    release_passthrough_keyboard(state);
    release_mouse(state);
    state.cursor_tap_down = false;
    if (auto mirror = state.pointer_ruzadi->try_borrow()) {
        mirror->pressed = false;
    }
    if (load.payload) {
        state.core->load(*load.payload);
    }
    const json::Value payload = load.raw ? std::move(*load.raw) : json::Value();
    state.core->set_loaded_json(payload);
    if (state.io_trace->on()) {
        if (std::optional<json::Value> stored = state.core->loaded_json()) {
            state.io_trace->record_meta(std::move(*stored));
        }
    }
    for (auto& entry : state.key_routes) {
        entry.second = routes::Suppressed{};
    }
    const json::Value* global = member(&payload, "globalSettings");
    engine_bridge::EngineSettings settings = engine_bridge::EngineSettings::from_json(
        global != nullptr ? *global : json::Value());
    const Channels channels = channels_of(payload);
    state.pad_enabled = channels.pad;
    state.keyboard_enabled = channels.keyboard;
    state.mouse_enabled = channels.mouse;
    state.keyboard_dual_use = channels.pad && channels.keyboard;
    state.mouse_dual_use = channels.pad && channels.mouse;
    const std::uint32_t previous_cap = state.settings.mouse_report_rate_cap;
    state.settings = std::move(settings);
    const json::Value* park = member(&payload, "aimingPark");
    state.aiming_park = park != nullptr && park->is_boolean() ? park->get<bool>() : true;
    apply_modes(state);
    apply_configured_orientation(state);
    const engine_bridge::EngineSettings& now_settings = state.settings;
    if (state.app_cursor_running && (!state.pad_enabled || now_settings.cursor_mode_off || now_settings.target_ios)) {
        state.host->stop_app_cursor();
        state.app_cursor_running = false;
    }
    apply_app_cursor_rule(state, AppCursorForm::full);
    apply_pointer_mirror_rule(state);
    if (now_settings.mouse_report_rate_cap != previous_cap && state.motion_owner == MotionOwner::aiming) {
        state.motion_gate.retune(rate_gate::aiming_pace(now_settings.mouse_report_rate_cap));
    }
    state.config_loaded = true;
    state.pointer_overlay_dirty = true;
    record_native_config(state);
    sync_native_capture(state, now);
}

void apply_frame(EngineState& state, const SetFrame& frame) {
    state.frame_rect = frame.rect;
    state.frame_dpr = std::isfinite(frame.dpr) && frame.dpr > 0 ? frame.dpr : 1.0;
    state.frame_width = frame.width;
    state.frame_height = frame.height;
}

void apply_display(EngineState& state, const SetDisplay& display) {
    if (display.matrix) {
        if (!state.pending_display_transform || !same_matrix(*state.pending_display_transform, *display.matrix)) {
            state.pending_display_transform = display.matrix;
            apply_orientation(state, state.orientation);
        }
    } else if (state.pending_display_transform) {
        state.pending_display_transform.reset();
        apply_orientation(state, state.orientation);
    }
    const std::optional<ScreenOrientation> forced = engine_bridge::orientation_from_byte(display.forced_orientation);
    if (forced == state.forced_orientation) {
        return;
    }
    state.forced_orientation = forced;
    state.io_trace->record_scalar_event(
        "session_forced_orientation",
        json::ScalarFields(
            {{"orientation", forced ? json::Scalar(engine_bridge::orientation_text(*forced)) : json::Scalar()}}));
    if (!forced) {
        state.io_trace->record_mark("all");
        state.core->release_all();
    } else {
        apply_orientation(state, *forced);
    }
}

void apply_display_output(EngineState& state, const SetDisplayOutput& output) {
    if (output.allowed == state.display_output_allowed) {
        return;
    }
    state.display_output_allowed = output.allowed;
    state.io_trace->record_scalar_event("session_display_gate", json::ScalarFields({{"allowed", output.allowed}}));
    apply_pointer_mirror_rule(state);
    if (!output.allowed) {
        state.io_trace->record_mark("all");
        state.core->release_all();
        if (state.app_cursor_running) {
            state.host->stop_app_cursor();
            state.app_cursor_running = false;
        }
    }
}

void apply_topology_release(EngineState& state, const ReleaseTopology& release) {
    if (!state.display_output_allowed) {
        return;
    }
    state.io_trace->record_event("session_topology_release", json::map_object({{"reason", release.reason}}));
    const std::size_t rearmed = state.core->resync();
    state.io_trace->record_scalar_event("engine_release_repress", json::ScalarFields({{"rearmed", rearmed}}));
}

json::Scalar capture_mode_field(CaptureStateMode mode) {
    switch (mode) {
        case CaptureStateMode::state1: return "state1";
        case CaptureStateMode::state2: return "state2";
        case CaptureStateMode::released: break;
    }
    return nullptr;
}

void apply_capture_state(EngineState& state, const CaptureState& capture) {
    if (capture.revision == state.capture_revision && capture.captured == state.capture_active &&
        capture.mode == state.capture_mode) {
        return;
    }
    state.io_trace->record_scalar_event("native_capture_applied",
                                        json::ScalarFields({{"revision", capture.revision},
                                                            {"captured", capture.captured},
                                                            {"mode", capture_mode_field(capture.mode)}}));
    state.capture_revision = capture.revision;
    state.capture_mode = capture.mode;
    state.capture_active = capture.captured;
    state.ui_dirty = true;
    state.pointer_overlay_dirty = true;
}

}  // namespace

void apply_event(EngineState& state, engine_bridge::EngineInputEvent event, Instant now) {
    if (auto* load = std::get_if<Load>(&event)) {
        apply_load(state, std::move(*load), now);
    } else if (const auto* frame = std::get_if<SetFrame>(&event)) {
        apply_frame(state, *frame);
    } else if (const auto* display = std::get_if<SetDisplay>(&event)) {
        apply_display(state, *display);
    } else if (const auto* rotation = std::get_if<ApplyRotation>(&event)) {
        apply_surface_rotation(state, rotation->surface_rotation, rotation->width, rotation->height);
    } else if (const auto* output = std::get_if<SetDisplayOutput>(&event)) {
        apply_display_output(state, *output);
    } else if (const auto* release = std::get_if<ReleaseTopology>(&event)) {
        apply_topology_release(state, *release);
    } else if (const auto* capture = std::get_if<CaptureState>(&event)) {
        apply_capture_state(state, *capture);
    }
}

}  // namespace vokta::runtime_engine::router
