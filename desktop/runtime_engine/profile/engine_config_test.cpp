#include "desktop/runtime_engine/profile/engine_config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/runtime_engine/profile/mapping.hpp"
#include "desktop/runtime_engine/profile/test_support.hpp"
#include "testing/case_names.hpp"

namespace vokta::runtime_engine::profile {
namespace {

using test_support::json_of;

json::Result<EngineLoadPayload> load(std::string_view text) { return EngineLoadPayload::from_value(json_of(text)); }

struct RefusedPayload {
    const char* name;
    const char* text;
    const char* message;
    friend void PrintTo(const RefusedPayload& c, std::ostream* os) { *os << c.name; }
};

class RefusedPayloads : public ::testing::TestWithParam<RefusedPayload> {};

TEST_P(RefusedPayloads, FailWithTheFirstFault) {
    const auto payload = load(GetParam().text);
    ASSERT_FALSE(payload) << GetParam().text;
    EXPECT_EQ(payload.error().message, GetParam().message);
    EXPECT_FALSE(payload.error().has_position());
}

INSTANTIATE_TEST_SUITE_P(
    EngineLoadPayload, RefusedPayloads,
    ::testing::Values(
        RefusedPayload{"null_payload", "null", "invalid type: null, expected struct EngineLoadPayload"},
        RefusedPayload{"boolean_payload", "true", "invalid type: boolean `true`, expected struct EngineLoadPayload"},
        RefusedPayload{"string_payload", R"("profile")",
                       R"(invalid type: string "profile", expected struct EngineLoadPayload)"},
        RefusedPayload{"null_config", R"({"config":null})", "invalid type: null, expected struct EngineConfig"},
        RefusedPayload{"integer_active_scene_id", R"({"activeSceneId":5})",
                       "invalid type: integer `5`, expected a string"},
        RefusedPayload{"negative_active_scene_id", R"({"activeSceneId":-3})",
                       "invalid type: integer `-3`, expected a string"},
        RefusedPayload{"float_active_scene_id", R"({"activeSceneId":30.0})",
                       "invalid type: floating point `30.0`, expected a string"},
        RefusedPayload{"list_active_scene_id", R"({"activeSceneId":[]})", "invalid type: sequence, expected a string"},
        RefusedPayload{"boolean_device_width", R"({"deviceWidth":true})", "invalid type: boolean `true`, expected f64"},
        RefusedPayload{"string_device_width", R"({"deviceWidth":"1920"})",
                       R"(invalid type: string "1920", expected f64)"},
        RefusedPayload{"escaped_string_device_height", R"({"deviceHeight":"a\"b\\c\n"})",
                       R"(invalid type: string "a\"b\\c\n", expected f64)"},
        RefusedPayload{"integer_global_settings", R"({"globalSettings":3})",
                       "invalid type: integer `3`, expected struct EngineGlobalSettings"},
        RefusedPayload{"string_random_offset_switch", R"({"globalSettings":{"enableRandomOffset":"yes"}})",
                       R"(invalid type: string "yes", expected a boolean)"},
        RefusedPayload{"boolean_random_offset", R"({"globalSettings":{"randomOffset":false}})",
                       "invalid type: boolean `false`, expected f64"},
        RefusedPayload{"integer_target_platform", R"({"globalSettings":{"targetPlatform":1}})",
                       "invalid type: integer `1`, expected a string"},
        RefusedPayload{"map_of_scenes", R"({"config":{"scenes":{}}})", "invalid type: map, expected a sequence"},
        RefusedPayload{"integer_scene", R"({"config":{"scenes":[5]}})",
                       "invalid type: integer `5`, expected struct Scene"},
        RefusedPayload{"map_of_mappings", R"({"config":{"scenes":[{"mappings":{}}]}})",
                       "invalid type: map, expected a sequence"},
        RefusedPayload{"null_scene_id", R"({"config":{"scenes":[{"id":null}]}})",
                       "invalid type: null, expected a string"},
        RefusedPayload{"float_scene_name", R"({"config":{"scenes":[{"name":2.5}]}})",
                       "invalid type: floating point `2.5`, expected a string"},
        RefusedPayload{"string_scene_random_offset", R"({"config":{"scenes":[{"randomOffset":"9"}]}})",
                       R"(invalid type: string "9", expected f64)"},
        RefusedPayload{"integer_scene_random_offset_switch", R"({"config":{"scenes":[{"enableRandomOffset":0}]}})",
                       "invalid type: integer `0`, expected a boolean"},
        // Over-long positional forms, after their members decoded.
        RefusedPayload{"payload_array_too_long", R"([{}, null, null, null, null, 1])",
                       "invalid length 6, expected fewer elements in array"},
        RefusedPayload{"config_array_too_long", R"({"config":[[], 1]})",
                       "invalid length 2, expected fewer elements in array"},
        RefusedPayload{"scene_array_too_long", R"({"config":{"scenes":[["a", "b", [], null, null, 1]]}})",
                       "invalid length 6, expected fewer elements in array"},
        RefusedPayload{"global_settings_array_too_long", R"({"globalSettings":[null, null, null, 1]})",
                       "invalid length 4, expected fewer elements in array"},
        // A bad element is reported before the length.
        RefusedPayload{"bad_element_before_length", R"([5, null, null, null, null, 1])",
                       "invalid type: integer `5`, expected struct EngineConfig"},
        // Of several faults the one whose key sorts first by bytes.
        RefusedPayload{"first_key_fault_of_three", R"({"deviceHeight":"x", "config":null, "activeSceneId":1})",
                       "invalid type: integer `1`, expected a string"},
        RefusedPayload{"first_key_fault_of_two", R"({"deviceHeight":"x", "config":null})",
                       "invalid type: null, expected struct EngineConfig"},
        RefusedPayload{"first_key_fault_of_device_sizes", R"({"deviceWidth":"w", "deviceHeight":"h"})",
                       R"(invalid type: string "h", expected f64)"}),
    case_names::by_name);

// The refusals the web app's play panel places in the profile: each is the decoder's own.
TEST(EngineLoadPayload, RefusesThePayloadsThePlayPanelPlaces) {
    const json::Value cases = test_support::json_file(VOKTA_REFUSED_PAYLOADS_FIXTURE);
    ASSERT_TRUE(cases.is_array() && !cases.empty());
    for (const json::Value& row : cases) {
        SCOPED_TRACE(row.at("name").get<std::string>());
        const auto payload = EngineLoadPayload::from_value(row.at("payload"));
        ASSERT_FALSE(payload);
        EXPECT_EQ(payload.error().message, row.at("message").get<std::string>());
    }
}

TEST(EngineLoadPayload, EmptyObjectAndEmptyArrayTakeEveryDefault) {
    for (const char* text : {"{}", "[]"}) {
        const auto payload = load(text);
        ASSERT_TRUE(payload) << text << ": " << payload.error().message;
        EXPECT_TRUE(payload->config.scenes.empty());
        EXPECT_FALSE(payload->active_scene_id);
        EXPECT_FALSE(payload->device_width);
        EXPECT_FALSE(payload->device_height);
        EXPECT_FALSE(payload->global_settings);
    }
}

TEST(EngineLoadPayload, OptionalMembersTakeNullAndMisspelledKeysAreIgnored) {
    const auto payload = load(
        R"({"globalSettings":null,"deviceWidth":null,"DeviceWidth":5,"deviceHeight":1920,
            "activeSceneId":null,"aimingPark":"not read here"})");
    ASSERT_TRUE(payload) << payload.error().message;
    EXPECT_FALSE(payload->global_settings);
    EXPECT_FALSE(payload->device_width);
    EXPECT_EQ(payload->device_height, 1920.0);
    EXPECT_FALSE(payload->active_scene_id);
}

TEST(EngineLoadPayload, ReadsTheWebAppsProfileDocument) {
    const auto payload = load(R"({
        "aimingPark": false,
        "activeSceneId": "combat",
        "deviceWidth": 2400, "deviceHeight": 1080.5,
        "globalSettings": {"enableRandomOffset": true, "randomOffset": 1.5,
                           "targetPlatform": "ios", "keyboardDefaultMode": "mapping"},
        "config": {
            "schemaVersion": 3, "minClientVersion": "1.2.0", "profileId": "p-1", "name": "Demo",
            "channels": ["pad", "keyboard"], "globalSettings": {"targetPlatform": "android"},
            "scenes": [
                {"id": "walk", "name": "Walking", "defaultBaseMapId": "b1", "baseMapIds": ["b1"],
                 "mappings": [{"mappingType": "Tap", "description": "jump", "isShow": true}]},
                {"id": "combat", "name": "Combat", "enableRandomOffset": false, "randomOffset": 2,
                 "mappings": [5, "text", null, {}]}
            ]
        }
    })");
    ASSERT_TRUE(payload) << payload.error().message;
    EXPECT_EQ(payload->active_scene_id, "combat");
    EXPECT_EQ(payload->device_width, 2400.0);
    EXPECT_EQ(payload->device_height, 1080.5);
    EXPECT_EQ(payload->global_settings, (EngineGlobalSettings{true, 1.5, std::string("ios")}));
    ASSERT_EQ(payload->config.scenes.size(), 2u);
    const Scene& walk = payload->config.scenes[0];
    EXPECT_EQ(walk.id, "walk");
    EXPECT_EQ(walk.name, "Walking");
    ASSERT_EQ(walk.mappings.size(), 1u);
    EXPECT_EQ(walk.mappings[0]["description"], "jump");  // carried raw, unchanged
    EXPECT_FALSE(walk.enable_random_offset);
    const Scene& combat = payload->config.scenes[1];
    EXPECT_EQ(combat.enable_random_offset, false);
    EXPECT_EQ(combat.random_offset, 2.0);
    // Entries of any JSON kind load; none of these gives a mapping.
    EXPECT_EQ(combat.mappings.size(), 4u);
    EXPECT_TRUE(Mapping::decode_list(combat.mappings).empty());
    EXPECT_EQ(Mapping::decode_list(walk.mappings).size(), 1u);
}

TEST(EngineLoadPayload, PositionalFormEqualsTheObjectForm) {
    const auto positional = load(R"([{"scenes":[["s1","Main",[{"mappingType":"Tap"}],true]]}, "s1", 1080, 1920,
                [true, 2, "ios"]])");
    const auto object = load(R"({"config":{"scenes":[{"id":"s1","name":"Main",
        "mappings":[{"mappingType":"Tap"}],"enableRandomOffset":true}]},
        "activeSceneId":"s1","deviceWidth":1080,"deviceHeight":1920,
        "globalSettings":{"enableRandomOffset":true,"randomOffset":2,"targetPlatform":"ios"}})");
    ASSERT_TRUE(positional) << positional.error().message;
    ASSERT_TRUE(object) << object.error().message;
    EXPECT_EQ(*positional, *object);
    EXPECT_FALSE(positional->config.scenes[0].random_offset);
}

TEST(EngineLoadPayload, EncodesBackToAnEqualPayload) {
    const auto payload = load(R"({"config":{"scenes":[{"id":"a","mappings":[{"k":[1,2]}],
        "randomOffset":0.25}]},"deviceWidth":1080,"globalSettings":{"targetPlatform":"android"}})");
    ASSERT_TRUE(payload) << payload.error().message;
    EXPECT_EQ(EngineLoadPayload::from_value(json::encode(*payload)), *payload);
}

struct OffsetCase {
    const char* scene;
    const char* global;  // payload's globalSettings member
    RandomOffset expected;
};

TEST(EffectiveRandomOffset, SceneOverridesGlobalThenDefaults) {
    const std::vector<OffsetCase> cases = {
        {"{}", "null", {false, 0.5}},
        {"{}", "{}", {false, 0.5}},
        {R"({"randomOffset":9})", R"({"enableRandomOffset":true})", {true, 5.0}},
        {R"({"enableRandomOffset":false})", R"({"enableRandomOffset":true,"randomOffset":1})", {false, 1.0}},
        {"{}", R"({"enableRandomOffset":true,"randomOffset":-2})", {true, 0.0}},
        {R"({"randomOffset":3})", R"({"randomOffset":1})", {false, 3.0}},
        {R"({"enableRandomOffset":true})", "null", {true, 0.5}},
    };
    for (const OffsetCase& c : cases) {
        const std::string text = std::string(R"({"config":{"scenes":[)") + c.scene + R"(]},"globalSettings":)" +
                                 c.global + "}";
        const auto payload = load(text);
        ASSERT_TRUE(payload) << text << ": " << payload.error().message;
        EXPECT_EQ(effective_random_offset(payload->config.scenes[0], payload->global_settings), c.expected) << text;
    }
}

}  // namespace
}  // namespace vokta::runtime_engine::profile
