#include "desktop/runtime_engine/router/engine_ui_state.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/engine/engine.hpp"
#include "desktop/runtime_engine/router/engine_state.hpp"

namespace vokta::runtime_engine::router {

namespace {

const char* mode_text(bool passthrough) { return passthrough ? "passthrough" : "mapping"; }

const char* capture_mode_text(const EngineUiState& state) {
    if (!state.captured) {
        return "off";
    }
    switch (state.capture_mode) {
        case engine_bridge::events::CaptureStateMode::state1: return "state1";
        case engine_bridge::events::CaptureStateMode::state2: return "state2";
        case engine_bridge::events::CaptureStateMode::released: break;
    }
    return "off";
}

}  // namespace

json::Value to_json(const EngineUiState& state) {
    const std::string capture_mode = capture_mode_text(state);
    json::Value out = json::Value::object();
    out["keyboardMode"] = mode_text(state.keyboard_passthrough);
    out["mouseMode"] = mode_text(state.mouse_passthrough);
    out["orientation"] = state.orientation
                             ? json::Value(std::string(engine_bridge::orientation_text(*state.orientation)))
                             : json::Value();
    out["captured"] = state.captured;
    out["captureMode"] = capture_mode;
    out["hideCursor"] = capture_mode == "state2";
    out["aiming"] = state.aiming;
    out["recoil"] = engine::recoil_level_json(state.recoil);
    return out;
}

EngineUiState ui_state_of(const EngineState& state) {
    EngineUiState out;
    out.keyboard_passthrough = state.keyboard_passthrough;
    out.mouse_passthrough = state.mouse_passthrough;
    out.orientation = state.orientation_label;
    out.captured = state.capture_active;
    out.capture_mode = state.capture_mode;
    out.aiming = state.aiming_seen;
    if (state.recoil_echo.tag == RecoilTag::on) {
        out.recoil = state.recoil_echo.level;
    }
    return out;
}

}  // namespace vokta::runtime_engine::router
