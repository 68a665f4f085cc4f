#include "desktop/runtime_engine/profile/engine_config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/runtime_engine/profile/mapping.hpp"
#include "desktop/runtime_engine/profile/test_support.hpp"

namespace vokta::runtime_engine::profile {
namespace {

using test_support::json_of;

json::Result<EngineLoadPayload> load(std::string_view text) {
    return EngineLoadPayload::from_value(json_of(text));
}

struct RefusedPayload {
    const char* text;
    const char* message;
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
        RefusedPayload{"null", "invalid type: null, expected struct EngineLoadPayload"},
        RefusedPayload{"true", "invalid type: boolean `true`, expected struct EngineLoadPayload"},
        RefusedPayload{R"("profile")",
                       R"(invalid type: string "profile", expected struct EngineLoadPayload)"},
        RefusedPayload{R"({"config":null})", "invalid type: null, expected struct EngineConfig"},
        RefusedPayload{R"({"activeSceneId":5})", "invalid type: integer `5`, expected a string"},
        RefusedPayload{R"({"activeSceneId":-3})", "invalid type: integer `-3`, expected a string"},
        RefusedPayload{R"({"activeSceneId":30.0})",
                       "invalid type: floating point `30.0`, expected a string"},
        RefusedPayload{R"({"activeSceneId":[]})", "invalid type: sequence, expected a string"},
        RefusedPayload{R"({"deviceWidth":true})", "invalid type: boolean `true`, expected f64"},
        RefusedPayload{R"({"deviceWidth":"1920"})", R"(invalid type: string "1920", expected f64)"},
        RefusedPayload{R"({"deviceHeight":"a\"b\\c\n"})",
                       R"(invalid type: string "a\"b\\c\n", expected f64)"},
        RefusedPayload{R"({"globalSettings":3})",
                       "invalid type: integer `3`, expected struct EngineGlobalSettings"},
        RefusedPayload{R"({"globalSettings":{"enableRandomOffset":"yes"}})",
                       R"(invalid type: string "yes", expected a boolean)"},
        RefusedPayload{R"({"globalSettings":{"randomOffset":false}})",
                       "invalid type: boolean `false`, expected f64"},
        RefusedPayload{R"({"globalSettings":{"targetPlatform":1}})",
                       "invalid type: integer `1`, expected a string"},
        RefusedPayload{R"({"config":{"scenes":{}}})", "invalid type: map, expected a sequence"},
        RefusedPayload{R"({"config":{"scenes":[5]}})",
                       "invalid type: integer `5`, expected struct Scene"},
        RefusedPayload{R"({"config":{"scenes":[{"mappings":{}}]}})",
                       "invalid type: map, expected a sequence"},
        RefusedPayload{R"({"config":{"scenes":[{"id":null}]}})",
                       "invalid type: null, expected a string"},
        RefusedPayload{R"({"config":{"scenes":[{"name":2.5}]}})",
                       "invalid type: floating point `2.5`, expected a string"},
        RefusedPayload{R"({"config":{"scenes":[{"randomOffset":"9"}]}})",
                       R"(invalid type: string "9", expected f64)"},
        RefusedPayload{R"({"config":{"scenes":[{"enableRandomOffset":0}]}})",
                       "invalid type: integer `0`, expected a boolean"},
        // Over-long positional forms, after their members decoded.
        RefusedPayload{R"([{}, null, null, null, null, 1])",
                       "invalid length 6, expected fewer elements in array"},
        RefusedPayload{R"({"config":[[], 1]})",
                       "invalid length 2, expected fewer elements in array"},
        RefusedPayload{R"({"config":{"scenes":[["a", "b", [], null, null, 1]]}})",
                       "invalid length 6, expected fewer elements in array"},
        RefusedPayload{R"({"globalSettings":[null, null, null, 1]})",
                       "invalid length 4, expected fewer elements in array"},
        // A bad element is reported before the length.
        RefusedPayload{R"([5, null, null, null, null, 1])",
                       "invalid type: integer `5`, expected struct EngineConfig"},
        // Of several faults the one whose key sorts first by bytes.
        RefusedPayload{R"({"deviceHeight":"x", "config":null, "activeSceneId":1})",
                       "invalid type: integer `1`, expected a string"},
        RefusedPayload{R"({"deviceHeight":"x", "config":null})",
                       "invalid type: null, expected struct EngineConfig"},
        RefusedPayload{R"({"deviceWidth":"w", "deviceHeight":"h"})",
                       R"(invalid type: string "h", expected f64)"}));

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
    const auto positional =
        load(R"([{"scenes":[["s1","Main",[{"mappingType":"Tap"}],true]]}, "s1", 1080, 1920,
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
        {R"({"enableRandomOffset":false})",
         R"({"enableRandomOffset":true,"randomOffset":1})",
         {false, 1.0}},
        {"{}", R"({"enableRandomOffset":true,"randomOffset":-2})", {true, 0.0}},
        {R"({"randomOffset":3})", R"({"randomOffset":1})", {false, 3.0}},
        {R"({"enableRandomOffset":true})", "null", {true, 0.5}},
    };
    for (const OffsetCase& c : cases) {
        const std::string text = std::string(R"({"config":{"scenes":[)") + c.scene +
                                 R"(]},"globalSettings":)" + c.global + "}";
        const auto payload = load(text);
        ASSERT_TRUE(payload) << text << ": " << payload.error().message;
        EXPECT_EQ(effective_random_offset(payload->config.scenes[0], payload->global_settings),
                  c.expected)
            << text;
    }
}

}  // namespace
}  // namespace vokta::runtime_engine::profile
