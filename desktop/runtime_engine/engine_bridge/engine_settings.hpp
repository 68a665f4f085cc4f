#pragma once
// The engine's global settings, read from the globalSettings object of a configuration load.
// Reading never fails: a missing, mistyped or unexpected value takes its default.
#include <cstdint>
#include <string>

#include "common/json/value.hpp"
#include "desktop/runtime_engine/engine_bridge/screen_orientation.hpp"

namespace vokta::runtime_engine::engine_bridge {

struct EngineSettings {
    std::string keyboard_toggle_hotkey = "KEYCODE_F11";
    std::string mouse_toggle_hotkey = "KEYCODE_F12";
    std::string rotate_hotkey = "KEYCODE_F10";
    double cursor_sensitivity = 1.0;       // in [0.1, 3.0]
    double passthrough_sensitivity = 1.0;  // in [0.1, 3.0]
    std::uint32_t mouse_report_rate_cap = 1000;  // one of 125, 250, 500, 800, 1000
    bool keyboard_default_passthrough = false;
    bool mouse_default_passthrough = false;
    bool cursor_mode_off = false;
    bool target_ios = false;
    ScreenOrientation screen_orientation = ScreenOrientation::landscape_right;

    // Anything but an object gives every default; keys other than the settings' are ignored.
    static EngineSettings from_json(const json::Value& value);

    friend bool operator==(const EngineSettings&, const EngineSettings&) = default;
};

}  // namespace vokta::runtime_engine::engine_bridge
