// A profile saved by the web app's editor (testdata/editor_profile.json, which the editor's own
// tests check it still writes) loads, and every mapping of its scene decodes with the kind, point
// and key registrations the editor gave it.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/runtime_engine/profile/engine_config.hpp"
#include "desktop/runtime_engine/profile/mapping.hpp"
#include "desktop/runtime_engine/profile/test_support.hpp"

namespace vokta::runtime_engine::profile {
namespace {

json::Value editor_payload() {
    auto document = test_support::json_file(VOKTA_EDITOR_PROFILE_FIXTURE);
    // as the web app hands a document to the engine: the document under "config", its
    // profile-wide settings beside it
    json::Value payload = json::Value::object();
    payload["globalSettings"] = document["globalSettings"];
    payload["config"] = std::move(document);
    return payload;
}

std::vector<std::string> registrations(const Mapping& mapping) {
    std::vector<std::string> ids;
    std::visit(
        [&](const auto& record) {
            for (const auto& shortcut : record.shortcuts) ids.push_back(shortcut_id(shortcut));
        },
        mapping.record);
    return ids;
}

TEST(EditorProfile, EveryMappingTheEditorWroteDecodesWithItsKindPointAndKeys) {
    const auto payload = EngineLoadPayload::from_value(editor_payload());
    ASSERT_TRUE(payload) << payload.error().message;
    ASSERT_EQ(payload->config.scenes.size(), 1U);
    EXPECT_EQ(payload->config.scenes[0].id, "scn-main");
    ASSERT_TRUE(payload->global_settings);
    EXPECT_EQ(payload->global_settings->target_platform, "android");

    const auto mappings = Mapping::decode_list(payload->config.scenes[0].mappings);
    const std::vector<std::pair<MapperKind, std::vector<std::string>>> expected = {
        {MapperKind::Tap, {"KEYCODE_F"}},
        {MapperKind::Dpad, {"KEYCODE_W", "KEYCODE_A", "KEYCODE_S", "KEYCODE_D"}},
        {MapperKind::SimpleSwipe, {"KEYCODE_SHIFT_LEFT+KEYCODE_Q"}},
        {MapperKind::Aiming, {"BUTTON_SECONDARY"}},
        {MapperKind::FreeLook, {"KEYCODE_ALT_LEFT"}},
        {MapperKind::Recoil, {"KEYCODE_R", "BUTTON_PRIMARY"}},
        {MapperKind::Macro, {"KEYCODE_CTRL_LEFT&KEYCODE_SPACE"}},
    };
    ASSERT_EQ(mappings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(mappings[i].kind(), expected[i].first) << i;
        EXPECT_EQ(registrations(mappings[i]), expected[i].second) << i;
    }

    const auto& tap = std::get<TapMapping>(mappings[0].record);
    EXPECT_EQ(tap.position.x, 80.0);
    EXPECT_EQ(tap.position.y, 70.0);
    const auto& pad = std::get<DpadMapping>(mappings[1].record);
    EXPECT_EQ(pad.radius, 12.0);
    EXPECT_EQ(pad.up.key_name, "KEYCODE_W");
    EXPECT_EQ(pad.right.key_name, "KEYCODE_D");
    EXPECT_EQ(pad.arc_amplitude_min, 1.0);
    EXPECT_EQ(pad.arc_amplitude_max, 3.0);
    EXPECT_FALSE(pad.change_radius_shortcut);
    const auto& recoil = std::get<RecoilMapping>(mappings[5].record);
    EXPECT_EQ(recoil.levels, std::vector<std::int32_t>{1});
    EXPECT_EQ(recoil.frequency, 15);
    EXPECT_TRUE(recoil.enable_shake);
    EXPECT_EQ(recoil.fire_shortcut.key_name, "BUTTON_PRIMARY");
    const auto& macro = std::get<MacroMapping>(mappings[6].record);
    ASSERT_EQ(macro.states.size(), 1U);
    EXPECT_EQ(macro.states[0].loop_interval, 100.0);
    EXPECT_TRUE(macro.shortcut.is_simultaneous);
}

}  // namespace
}  // namespace vokta::runtime_engine::profile
