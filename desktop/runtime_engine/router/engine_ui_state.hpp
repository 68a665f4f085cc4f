#pragma once
// What the mapping window shows of a native engine: the input modes, orientation, capture,
// cursor hiding, aiming and recoil; the payload of "vokta://engine-ui".
#include <optional>

#include "common/json/value.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_input_event.hpp"
#include "desktop/runtime_engine/engine_bridge/screen_orientation.hpp"
#include "desktop/runtime_engine/context/engine_hooks.hpp"

namespace vokta::runtime_engine::router {

struct EngineState;

struct EngineUiState {
    bool keyboard_passthrough = false;
    bool mouse_passthrough = false;
    std::optional<engine_bridge::ScreenOrientation> orientation;
    bool captured = false;
    engine_bridge::events::CaptureStateMode capture_mode = engine_bridge::events::CaptureStateMode::released;
    bool aiming = false;
    std::optional<context::RecoilLevel> recoil;
    friend bool operator==(const EngineUiState&, const EngineUiState&) = default;
};

// The eight keys in their fixed order.
json::Value to_json(const EngineUiState& state);

EngineUiState ui_state_of(const EngineState& state);

}  // namespace vokta::runtime_engine::router
