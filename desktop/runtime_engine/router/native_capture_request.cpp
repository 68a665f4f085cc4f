#include "desktop/runtime_engine/router/native_capture_request.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/router/engine_controls.hpp"

namespace vokta::runtime_engine::router {

namespace {

using engine_bridge::CaptureMode;

std::string_view mode_text(CaptureMode mode) { return mode == CaptureMode::state2 ? "state2" : "state1"; }

// The UI cell's reports, taken once per call: park request, touch activity and recoil.
void take_ui_reports(EngineState& state) {
    std::optional<PercentPoint> park;
    bool activated = false;
    TouchActivity touch = TouchActivity::nothing_new;
    RecoilReport recoil;
    if (auto ui = state.ui_cell->try_borrow()) {
        park = std::exchange(ui->park_request, std::nullopt);
        activated = std::exchange(ui->touch_activated, false);
        touch = std::exchange(ui->touch_active, TouchActivity::nothing_new);
        recoil = std::exchange(ui->recoil, RecoilReport{});
    }
    if (park) {
        state.pending_park = park;
        state.pointer = {std::clamp(park->x, 0.0, 100.0), std::clamp(park->y, 0.0, 100.0)};
        state.pointer_overlay_dirty = true;
    }
    const bool aiming = aiming_active(state);
    if (aiming != state.aiming_seen) {
        state.aiming_seen = aiming;
        if (aiming && state.app_cursor_running) {
            state.host->stop_app_cursor();
            state.app_cursor_running = false;
        }
        if (!aiming) {
            apply_app_cursor_rule(state, AppCursorForm::start_only);
        }
        state.ui_dirty = true;
        state.pointer_overlay_dirty = true;
    }
    if (activated && state.app_cursor_running) {
        state.host->refresh_app_cursor();
    }
    if (touch == TouchActivity::none_down) {
        apply_app_cursor_rule(state, AppCursorForm::start_only);
    }
    bool recoil_changed = false;
    if (recoil.tag == RecoilTag::off) {
        recoil_changed = state.recoil_echo.tag == RecoilTag::on;
    } else if (recoil.tag == RecoilTag::on) {
        recoil_changed = state.recoil_echo.tag == RecoilTag::off || !(recoil.level == state.recoil_echo.level);
    }
    if (recoil_changed) {
        state.recoil_echo = recoil;
        state.ui_dirty = true;
    }
}

void update_motion_owner(EngineState& state, Instant now) {
    const MotionOwner owner = wanted_motion_owner(state);
    if (owner == state.motion_owner) {
        return;
    }
    flush_motion(state, true, now);
    state.io_trace->record_scalar_event(
        "native_motion_owner",
        json::ScalarFields({{"from", owner_text(state.motion_owner)}, {"to", owner_text(owner)}}));
    state.motion_owner = owner;
    state.motion_gate = rate_gate::RateGate(owner == MotionOwner::aiming
                                                ? rate_gate::aiming_pace(state.settings.mouse_report_rate_cap)
                                                : rate_gate::idle_motion_pace);
}

bool mouse_passes_through(const EngineState& state) {
    return state.mouse_dual_use ? state.mouse_passthrough : (!state.pad_enabled && state.mouse_enabled);
}

void request_capture(EngineState& state) {
    const CaptureMode mode = aiming_active(state) || mouse_passes_through(state) ||
                                     state.settings.cursor_sensitivity != 1.0
                                 ? CaptureMode::state2
                                 : CaptureMode::state1;
    std::optional<engine_bridge::ClipRect> clip;
    if (state.frame_rect) {
        const double dpr = state.frame_dpr;
        clip = engine_bridge::ClipRect{state.frame_rect->x * dpr, state.frame_rect->y * dpr,
                                       state.frame_rect->width * dpr, state.frame_rect->height * dpr};
    }
    const std::optional<CaptureMode> last = state.requested_capture_mode;
    if (last && *last == mode && clip == state.requested_clip) {
        return;
    }
    std::optional<PercentPoint> place;
    if (last == CaptureMode::state2 && mode == CaptureMode::state1 && state.capture_active) {
        const PercentPoint target = state.pending_park.value_or(PercentPoint{50, 50});
        state.pending_park.reset();
        set_pointer(state, target.x, target.y);
        place = state.pointer;
    }
    const std::uint64_t revision = state.host->set_capture_spec({clip, place, mode});
    if (mode == CaptureMode::state1 && last != CaptureMode::state1) {
        state.min_motion_revision = revision;
    }
    if (state.io_trace->on()) {
        json::Value place_json;
        if (place) {
            place_json = json::Value::array({finite_or_null(place->x), finite_or_null(place->y)});
        }
        json::Value clip_json;
        if (clip) {
            clip_json = json::Value::array({finite_or_null(clip->x), finite_or_null(clip->y),
                                            finite_or_null(clip->width), finite_or_null(clip->height)});
        }
        state.io_trace->record_event("native_capture_request", json::map_object({{"revision", revision},
                                                                                 {"mode", std::string(mode_text(mode))},
                                                                                 {"place", std::move(place_json)},
                                                                                 {"clip", std::move(clip_json)}}));
    }
    state.requested_capture_mode = mode;
    state.requested_clip = clip;
    state.pointer_overlay_dirty = true;
}

}  // namespace

MotionOwner wanted_motion_owner(const EngineState& state) {
    if (!state.config_loaded) {
        return MotionOwner::none;
    }
    const MotionOwner pad_owner = aiming_active(state) ? MotionOwner::aiming : MotionOwner::cursor;
    if (state.mouse_dual_use) {
        if (state.mouse_passthrough) {
            return MotionOwner::passthrough;
        }
        return state.pad_enabled ? pad_owner : MotionOwner::none;
    }
    if (state.pad_enabled) {
        return pad_owner;
    }
    return state.mouse_enabled ? MotionOwner::passthrough : MotionOwner::none;
}

void sync_native_capture(EngineState& state, Instant now) {
    take_ui_reports(state);
    update_motion_owner(state, now);
    if (state.config_loaded) {
        request_capture(state);
    }
    state.pending_park.reset();
}

}  // namespace vokta::runtime_engine::router
