#include "desktop/runtime_engine/engine_bridge/engine_settings.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vokta::runtime_engine::engine_bridge {

namespace {

constexpr double min_sensitivity = 0.1;
constexpr double max_sensitivity = 3.0;
constexpr std::uint32_t top_rate_cap = 1000;

const json::Value* member(const json::Value& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool is_text(const json::Value& object, std::string_view key, std::string_view text) {
    const json::Value* value = member(object, key);
    return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

void read_key_name(const json::Value& object, std::string_view key, std::string& out) {
    const json::Value* value = member(object, key);
    if (value != nullptr && value->is_string()) {
        out = value->get<std::string>();
    }
}

std::optional<double> number(const json::Value& object, std::string_view key) {
    const json::Value* value = member(object, key);
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    return value->get<double>();
}

double sensitivity(const json::Value& object, std::string_view key, double fallback) {
    const auto value = number(object, key);
    return value ? std::clamp(*value, min_sensitivity, max_sensitivity) : fallback;
}

std::uint32_t rate_cap(const json::Value& object) {
    const auto value = number(object, "mouseReportRateCap");
    if (!value || std::trunc(*value) != *value) {
        return top_rate_cap;
    }
    for (const std::uint32_t allowed : {125U, 250U, 500U, 800U}) {
        if (*value == allowed) {
            return allowed;
        }
    }
    return top_rate_cap;
}

}  // namespace

EngineSettings EngineSettings::from_json(const json::Value& value) {
    EngineSettings settings;
    if (!value.is_object()) {
        return settings;
    }
    settings.keyboard_default_passthrough = is_text(value, "keyboardDefaultMode", "passthrough");
    read_key_name(value, "keyboardToggleHotkey", settings.keyboard_toggle_hotkey);
    settings.mouse_default_passthrough = is_text(value, "mouseDefaultMode", "passthrough");
    read_key_name(value, "mouseToggleHotkey", settings.mouse_toggle_hotkey);
    settings.cursor_mode_off = is_text(value, "cursorMode", "off");
    settings.target_ios = is_text(value, "targetPlatform", "ios");
    settings.cursor_sensitivity = sensitivity(value, "cursorSensitivity", settings.cursor_sensitivity);
    settings.passthrough_sensitivity = sensitivity(value, "passthroughSensitivity", settings.passthrough_sensitivity);
    settings.mouse_report_rate_cap = rate_cap(value);
    if (const json::Value* orientation = member(value, "screenOrientation");
        orientation != nullptr && orientation->is_string()) {
        settings.screen_orientation = orientation_from_text(orientation->get_ref<const std::string&>())
                                          .value_or(ScreenOrientation::landscape_right);
    }
    read_key_name(value, "rotateHotkey", settings.rotate_hotkey);
    return settings;
}

}  // namespace vokta::runtime_engine::engine_bridge
