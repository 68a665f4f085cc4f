// The profile document on both roads: decoded from a JSON value (the web app's arguments, read
// as a value first) and straight from the service's answer text, then written back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "core/api/decode_json.hpp"
#include "core/api/profile_records.hpp"

namespace vokta::profiles {
namespace {

using core::api::ProfileConfig;
using ::testing::HasSubstr;

// What a road makes of `text`: the written document, or "refused: " and the decoder's message.
std::string from_value(std::string_view text) {
    const auto value = json::parse(text);
    if (!value) {
        return "unparsed: " + value.error().message;
    }
    const auto config = json::decode<ProfileConfig>(*value);
    return config ? json::encode_text(*config) : "refused: " + config.error().message;
}

std::string from_text(std::string_view text) {
    const auto config = core::api::client::decode_json<ProfileConfig>(text);
    return config ? json::encode_text(*config) : "refused: " + config.error().message.value_or("");
}

constexpr std::string_view kEmpty = R"({"schemaVersion":"1.0","name":"","channels":[],"scenes":[]})";

TEST(ProfileDocument, BothRoadsWriteTheSameDocument) {
    struct Case {
        const char* given;
        std::string written;
    };
    const Case cases[] = {
        {"{}", std::string(kEmpty)},
        // The document's, the scene's and the mapping's keys all come out in their fixed order.
        {R"({"globalSettings":{"targetPlatform":"ios","cursorMode":"app"},"name":"n","profileId":null,)"
         R"("scenes":[{"mappings":[{"mappingType":"Tap","y":2,"x":1}],"enableRandomOffset":true,)"
         R"("defaultBaseMapId":null,"id":"s1"}]})",
         R"({"schemaVersion":"1.0","name":"n","channels":[],"scenes":[{"id":"s1","name":"","baseMapIds":[],)"
         R"("mappings":[{"mappingType":"Tap","x":1,"y":2}],"enableRandomOffset":true}],)"
         R"("globalSettings":{"cursorMode":"app","targetPlatform":"ios"}})"},
        {R"({"minClientVersion":null,"profileId":"p1"})",
         R"({"schemaVersion":"1.0","profileId":"p1","name":"","channels":[],"scenes":[]})"},
        {R"({"minClientVersion":"0.9","activeSceneId":"s","scenes":[{"id":""}]})",
         R"({"schemaVersion":"1.0","minClientVersion":"0.9","name":"","channels":[],"scenes":[{"id":"",)"
         R"("name":"","baseMapIds":[],"mappings":[]}],"activeSceneId":"s"})"},
        {R"({"scenes":[{"id":"s","mappings":[7,"x",null,[1.50]],"randomOffset":1e2,"guideImages":null}]})",
         R"({"schemaVersion":"1.0","name":"","channels":[],"scenes":[{"id":"s","name":"","baseMapIds":[],)"
         R"("mappings":[7,"x",null,[1.5]],"guideImages":null,"randomOffset":100.0}]})"},
        {R"({"scenes":[{"id":"s","baseMapIds":["b1"],"defaultBaseMapId":"b9"}],"big":18446744073709551615,)"
         R"("neg":-9223372036854775808})",
         R"({"schemaVersion":"1.0","name":"","channels":[],"scenes":[{"id":"s","name":"","baseMapIds":["b1"],)"
         R"("defaultBaseMapId":"b9","mappings":[]}],"big":18446744073709551615,"neg":-9223372036854775808})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(from_value(c.given), c.written) << c.given;
        EXPECT_EQ(from_text(c.given), c.written) << c.given;
        EXPECT_EQ(from_text(c.written), c.written) << "a written document reads back unchanged";
    }
}

TEST(ProfileDocument, BothRoadsRefuseTheSameFaults) {
    struct Case {
        const char* given;
        const char* fault;
    };
    const Case cases[] = {
        {"[]", "expected struct ProfileConfig"},
        {"null", "expected struct ProfileConfig"},
        {R"({"scenes":[{"name":"no id"}]})", "missing field `id`"},
        {R"({"scenes":["s"]})", "expected struct Scene"},
        {R"({"scenes":[{"id":null}]})", "invalid type: null, expected a string"},
        {R"({"schemaVersion":1})", "invalid type: integer `1`, expected a string"},
        {R"({"schemaVersion":null})", "invalid type: null, expected a string"},
        {R"({"scenes":null})", "invalid type: null, expected a sequence"},
        {R"({"channels":["keyboard",3]})", "invalid type: integer `3`, expected a string"},
        {R"({"name":null})", "invalid type: null, expected a string"},
        {R"({"scenes":[{"id":"s","mappings":null}]})", "expected a sequence"},
        {R"({"scenes":[{"id":"s","baseMapIds":[null]}]})", "expected a string"},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(from_value(c.given), HasSubstr(c.fault)) << c.given;
        EXPECT_THAT(from_value(c.given), ::testing::StartsWith("refused: ")) << c.given;
        EXPECT_THAT(from_text(c.given), HasSubstr(c.fault)) << c.given;
        EXPECT_THAT(from_text(c.given), ::testing::StartsWith("refused: ")) << c.given;
    }
}

TEST(ProfileDocument, ARepeatedKeyIsTheLastOnTheValueRoadAndRefusedWhenNamedOnTheTextRoad) {
    struct Case {
        const char* given;
        std::string from_value;
        std::string from_text;
    };
    const Case cases[] = {
        {R"({"name":"a","name":"b"})", R"({"schemaVersion":"1.0","name":"b","channels":[],"scenes":[]})",
         "refused: duplicate field `name` at line 1 column 18"},
        {R"({"scenes":[{"id":"s","id":"t"}]})",
         R"({"schemaVersion":"1.0","name":"","channels":[],"scenes":[{"id":"t","name":"","baseMapIds":[],)"
         R"("mappings":[]}]})",
         "refused: duplicate field `id`"},
        {R"({"x":1,"x":2})", R"({"schemaVersion":"1.0","name":"","channels":[],"scenes":[],"x":2})",
         R"({"schemaVersion":"1.0","name":"","channels":[],"scenes":[],"x":2})"},
        {R"({"scenes":[{"id":"s","zoom":1,"zoom":{"b":1,"b":2}}]})",
         R"({"schemaVersion":"1.0","name":"","channels":[],"scenes":[{"id":"s","name":"","baseMapIds":[],)"
         R"("mappings":[],"zoom":{"b":2}}]})",
         R"({"schemaVersion":"1.0","name":"","channels":[],"scenes":[{"id":"s","name":"","baseMapIds":[],)"
         R"("mappings":[],"zoom":{"b":2}}]})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(from_value(c.given), c.from_value) << c.given;
        EXPECT_THAT(from_text(c.given), ::testing::StartsWith(c.from_text)) << c.given;
    }
}

}  // namespace
}  // namespace vokta::profiles
