#include "desktop/runtime_engine/engine_bridge/engine_settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vokta::runtime_engine::engine_bridge {
namespace {

json::Value parsed(std::string_view text) {
    auto value = json::parse(text);
    if (!value) {
        ADD_FAILURE() << value.error().to_string();
        return nullptr;
    }
    return *value;
}

TEST(EngineSettings, AnythingButAnObjectGivesTheDefaults) {
    const EngineSettings defaults;
    EXPECT_EQ(defaults.keyboard_toggle_hotkey, "KEYCODE_F11");
    EXPECT_EQ(defaults.mouse_toggle_hotkey, "KEYCODE_F12");
    EXPECT_EQ(defaults.rotate_hotkey, "KEYCODE_F10");
    EXPECT_EQ(defaults.mouse_report_rate_cap, 1000U);
    EXPECT_EQ(defaults.screen_orientation, ScreenOrientation::landscape_right);
    for (const char* text : {"null", "[1, 2]", "\"passthrough\"", "{}", "{\"enableRandomOffset\": true}"}) {
        EXPECT_EQ(EngineSettings::from_json(parsed(text)), defaults) << text;
    }
}

TEST(EngineSettings, ReadsEachKeyWithItsClampOrValueSet) {
    struct Case {
        std::string json;
        EngineSettings expected;
    };
    const auto with = [](auto change) {
        EngineSettings settings;
        change(settings);
        return settings;
    };
    const std::vector<Case> cases = {
        {R"({"cursorSensitivity": 0})", with([](auto& s) { s.cursor_sensitivity = 0.1; })},
        {R"({"cursorSensitivity": 7})", with([](auto& s) { s.cursor_sensitivity = 3.0; })},
        {R"({"cursorSensitivity": "2"})", with([](auto&) {})},
        {R"({"cursorSensitivity": 2.5, "passthroughSensitivity": -1})", with([](auto& s) {
             s.cursor_sensitivity = 2.5;
             s.passthrough_sensitivity = 0.1;
         })},
        {R"({"passthroughSensitivity": 18446744073709551615})", with([](auto& s) { s.passthrough_sensitivity = 3.0; })},
        {R"({"mouseReportRateCap": 250})", with([](auto& s) { s.mouse_report_rate_cap = 250; })},
        {R"({"mouseReportRateCap": 800.0})", with([](auto& s) { s.mouse_report_rate_cap = 800; })},
        {R"({"mouseReportRateCap": 250.5})", with([](auto&) {})},
        {R"({"mouseReportRateCap": 300})", with([](auto&) {})},
        {R"({"mouseReportRateCap": -125})", with([](auto&) {})},
        {R"({"mouseReportRateCap": "125"})", with([](auto&) {})},
        {R"({"keyboardDefaultMode": "passthrough", "mouseDefaultMode": "passthrough"})",
         with([](auto& s) { s.keyboard_default_passthrough = s.mouse_default_passthrough = true; })},
        {R"({"keyboardDefaultMode": "Passthrough", "mouseDefaultMode": "mapping"})", with([](auto&) {})},
        {R"({"cursorMode": "off", "targetPlatform": "ios"})",
         with([](auto& s) { s.cursor_mode_off = s.target_ios = true; })},
        {R"({"cursorMode": "native", "targetPlatform": "android"})", with([](auto&) {})},
        {R"({"screenOrientation": "landscape"})", with([](auto&) {})},
        {R"({"screenOrientation": "portraitInverted"})",
         with([](auto& s) { s.screen_orientation = ScreenOrientation::portrait_inverted; })},
        {R"({"screenOrientation": 1})", with([](auto&) {})},
        {R"({"keyboardToggleHotkey": 5})", with([](auto&) {})},
        {R"({"keyboardToggleHotkey": "", "mouseToggleHotkey": "KEYCODE_A", "rotateHotkey": "KEYCODE_B"})",
         with([](auto& s) {
             s.keyboard_toggle_hotkey = "";
             s.mouse_toggle_hotkey = "KEYCODE_A";
             s.rotate_hotkey = "KEYCODE_B";
         })},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EngineSettings::from_json(parsed(c.json)), c.expected) << c.json;
    }
}

TEST(ScreenOrientation, TextsAreExactAndTheByteFormUses255ForNone) {
    struct Case {
        std::string text;
        std::optional<ScreenOrientation> orientation;
    };
    const std::vector<Case> cases = {
        {"portrait", ScreenOrientation::portrait},
        {"portraitInverted", ScreenOrientation::portrait_inverted},
        {"landscapeRight", ScreenOrientation::landscape_right},
        {"landscapeLeft", ScreenOrientation::landscape_left},
        {"Portrait", std::nullopt},
        {"", std::nullopt},
        {"upsideDown", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(orientation_from_text(c.text), c.orientation) << c.text;
        if (c.orientation) {
            EXPECT_EQ(orientation_text(*c.orientation), c.text);
            EXPECT_EQ(orientation_from_byte(orientation_byte(c.orientation)), c.orientation);
        }
    }
    EXPECT_EQ(orientation_byte(std::nullopt), 255);
    EXPECT_EQ(orientation_from_byte(255), std::nullopt);
    EXPECT_EQ(orientation_from_byte(4), std::nullopt);
    EXPECT_EQ(orientation_byte(ScreenOrientation::landscape_left), 3);
}

}  // namespace
}  // namespace vokta::runtime_engine::engine_bridge
