#include "core/api/profile_records.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "core/api/decode_json.hpp"
#include "core/api/record_test_support.hpp"

namespace vokta::core::api {
namespace {

using ::testing::HasSubstr;

template <class T>
std::string round_trip(std::string_view text) {
    const auto decoded = client::decode_json<T>(text);
    if (!decoded) {
        return "fault: " + decoded.error().message.value_or("");
    }
    return json::encode_text(*decoded);
}

TEST(ProfileRecords, ASummaryOfOnlyAnIdTakesTheDefaultsAndIsHandedOnWithNulls) {
    const auto summary = client::decode_json<ProfileSummary>(R"({"id":"p1","extra":[1]})");
    ASSERT_TRUE(summary);
    EXPECT_EQ(*summary, ProfileSummary{.id = "p1"});
    EXPECT_EQ(json::encode_text(*summary),
              R"({"id":"p1","name":"","appName":"","packageName":"","channels":[],"status":"",)"
              R"("currentVersion":null,"currentVersionId":null,"configSchemaVersion":"",)"
              R"("minClientVersion":null,"createdAt":null,"updatedAt":null})");
    const auto detail = client::decode_json<ProfileDetail>(
        R"({"id":"p2","currentVersion":4294967295,"currentVersionId":null,"configData":null})");
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->current_version, 4294967295u);
    EXPECT_FALSE(detail->config_data);
    EXPECT_THAT(json::encode_text(*detail), ::testing::EndsWith(R"("updatedAt":null,"configData":null})"));
}

TEST(ProfileRecords, RefusesSummariesAndDetailsOfTheWrongShape) {
    struct Case {
        const char* text;
        const char* fault;
    };
    const Case summaries[] = {
        {R"({"name":"a"})", "missing field `id`"},
        {R"({"id":"p","name":null})", "invalid type: null, expected a string"},
        {R"({"id":"p","name":"a","name":"b"})", "duplicate field `name`"},
        {R"({"id":"p","currentVersion":-1})", "expected u32"},
        {R"({"id":"p","currentVersion":4294967296})", "expected u32"},
        {R"({"id":"p","currentVersion":1.5})", "expected u32"},
        {R"({"id":"p","currentVersion":1e2})", "expected u32"},
        {R"({"id":"p","channels":"keyboard"})", "expected a sequence"},
        {R"("p")", "expected struct ProfileSummary"},
        {R"({"id":"p"} {})", "trailing characters"},
    };
    for (const Case& c : summaries) {
        EXPECT_THAT(testing::decode_outcome<ProfileSummary>(c.text), HasSubstr(c.fault)) << c.text;
    }
    const Case details[] = {
        {R"(["p"])", "invalid type: sequence, expected struct ProfileDetail"},
        {R"({"id":"p","configData":[]})", "invalid type: sequence, expected struct ProfileConfig"},
        {R"({"id":"p","configData":{"scenes":[{"name":"s"}]}})", "missing field `id`"},
        {R"({"id":"p","configData":{"scenes":["s"]}})", "expected struct Scene"},
        {R"({"id":"p","configData":{"name":"a","name":"b"}})", "duplicate field `name`"},
        {R"({"id":"p","configData":{"scenes":[{"id":"s","mappings":{}}]}})", "expected a sequence"},
        {R"({"id":"p","configData":{"scenes":[{"id":"s","baseMapIds":null}]}})", "expected a sequence"},
    };
    for (const Case& c : details) {
        EXPECT_THAT(testing::decode_outcome<ProfileDetail>(c.text), HasSubstr(c.fault)) << c.text;
    }
}

TEST(ProfileRecords, AConfigurationKeepsWhatItDoesNotTypeAndWritesItBackInKeyOrder) {
    struct Case {
        const char* read;
        const char* written;
    };
    const Case cases[] = {
        {"{}", R"({"schemaVersion":"1.0","name":"","channels":[],"scenes":[]})"},
        {R"({"globalSettings":{"targetPlatform":"x","keyboardDefaultMode":1},"scenes":[],)"
         R"("name":"n","channels":["mouse"],"schemaVersion":"2"})",
         R"({"schemaVersion":"2","name":"n","channels":["mouse"],"scenes":[],)"
         R"("globalSettings":{"keyboardDefaultMode":1,"targetPlatform":"x"}})"},
        {R"({"profileId":null,"minClientVersion":"1.2.0","beta":1,"Beta":2,"beta":3})",
         R"({"schemaVersion":"1.0","minClientVersion":"1.2.0","name":"","channels":[],)"
         R"("scenes":[],"Beta":2,"beta":3})"},
        {R"({"profileId":"p9","scenes":[{"mappings":[{"position":{"y":2.0,"x":1.50},)"
         R"("mappingType":"tap"},null,7],"defaultBaseMapId":null,"id":"s1","zoom":-3}]})",
         R"({"schemaVersion":"1.0","profileId":"p9","name":"","channels":[],"scenes":[{"id":"s1",)"
         R"("name":"","baseMapIds":[],"mappings":[{"mappingType":"tap","position":{"x":1.5,)"
         R"("y":2.0}},null,7],"zoom":-3}]})"},
        {R"({"scenes":[{"id":"s","defaultBaseMapId":"b2","baseMapIds":["b1","b2"],"x":null}]})",
         R"({"schemaVersion":"1.0","name":"","channels":[],"scenes":[{"id":"s","name":"",)"
         R"("baseMapIds":["b1","b2"],"defaultBaseMapId":"b2","mappings":[],"x":null}]})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(round_trip<ProfileConfig>(c.read), c.written) << c.read;
    }
}

TEST(ProfileRecords, RequestBodiesRepeatTheConfigurationsFrame) {
    const auto config = client::decode_json<ProfileConfig>(
        R"({"name":"Run \"fast\"","channels":["keyboard","pad"],"schemaVersion":"1.1","z":true})");
    ASSERT_TRUE(config);
    const std::string data = R"({"schemaVersion":"1.1","name":"Run \"fast\"","channels":["keyboard","pad"],)"
                             R"("scenes":[],"z":true})";
    EXPECT_EQ(CreateProfileRequest{.config = *config}.to_json(),
              R"({"name":"Run \"fast\"","channels":["keyboard","pad"],"configSchemaVersion":"1.1",)"
              R"("configData":)" +
                  data + "}");
    EXPECT_EQ((UpdateProfileRequest{.base_version = 7, .config = *config}.to_json()),
              R"({"baseVersion":7,"name":"Run \"fast\"","channels":["keyboard","pad"],)"
              R"("configSchemaVersion":"1.1","configData":)" +
                  data + "}");
    EXPECT_EQ(ProfileNameRequest{""}.to_json(), R"({"name":""})");
    EXPECT_EQ(ProfileNameRequest{"a\"\\\n"}.to_json(), R"({"name":"a\"\\\n"})");
}

}  // namespace
}  // namespace vokta::core::api
