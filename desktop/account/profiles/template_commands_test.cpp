// The template commands through the dispatcher, against the cloud service double.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/account/profiles/profile_commands.hpp"
#include "desktop/account/session/cloud_command_test_support.hpp"
#include "testing/cloud_service/profile_store.hpp"

namespace vokta::profiles {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using session::testing::Answer;

class TemplateCommands : public session::testing::CloudCommandTest {
protected:
    Answer call(std::string name, std::string_view args) {
        return CloudCommandTest::call(template_command_entries(), std::move(name),
                                      std::string(R"({"args":)") + std::string(args) + "}");
    }
    std::vector<std::string> catalogue_queries() const {
        std::vector<std::string> queries;
        for (const auto& request : service.requests_to("/profile-templates")) {
            queries.push_back(request.target.substr(request.target.find('?')));
        }
        return queries;
    }
};

TEST_F(TemplateCommands, FiltersFollowThePageQueryInTheirOrderEncoded) {
    struct Case {
        const char* args;
        const char* query;
    };
    const Case cases[] = {
        {R"({"language":"en-US"})", "?pageSize=100&page=1"},
        {R"(["en-US"])", "?pageSize=100&page=1"},
        {R"({"language":"x","filters":{"category":"fps"}})", "?pageSize=100&page=1&category=fps"},
        {R"({"language":"x","filters":{"q":"q","channel":"c","locale":"l","category":"k"}})",
         "?pageSize=100&page=1&category=k&locale=l&channel=c&q=q"},
        {R"({"language":"x","filters":{"category":"a b&c","q":"\u00e9"}})",
         "?pageSize=100&page=1&category=a%20b%26c&q=%C3%A9"},
        {R"({"language":"x","filters":{"locale":""}})", "?pageSize=100&page=1&locale="},
        {R"({"language":"x","filters":{"category":null}})", "?pageSize=100&page=1"},
        {R"({"language":"x","filters":{}})", "?pageSize=100&page=1"},
        {R"({"language":"x","filters":{"tag":"x"}})", "?pageSize=100&page=1"},
        {R"(["x",["fps",null,"pad"]])", "?pageSize=100&page=1&category=fps&channel=pad"},
    };
    for (const Case& c : cases) {
        const auto list = call("profile_templates_list", c.args);
        EXPECT_EQ(list, (Answer{true, "[]"})) << c.args;
    }
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        expected.emplace_back(c.query);
    }
    EXPECT_EQ(catalogue_queries(), expected);
}

TEST_F(TemplateCommands, FiltersOfTheWrongShapeAreRefusedBeforeAnyRequest) {
    struct Case {
        const char* args;
        const char* refusal;
    };
    const Case cases[] = {
        {R"({"language":"x","filters":null})", "invalid type: null, expected struct ProfileTemplateFilters"},
        {R"({"language":"x","filters":{"q":5}})", "expected a string"},
        {R"({"language":"x","filters":["a","b","c","d","e"]})", "invalid length 5"},
        {R"({"filters":{}})", "missing field `language`"},
    };
    for (const Case& c : cases) {
        const auto refused = call("profile_templates_list", c.args);
        EXPECT_FALSE(refused.first) << c.args;
        EXPECT_THAT(refused.second, HasSubstr(c.refusal)) << c.args;
    }
    EXPECT_THAT(service.requests(), IsEmpty());
}

TEST_F(TemplateCommands, TheCatalogueIsReadWholeAndFailsWhole) {
    for (const char* slug : {"t1", "t2", "t3"}) {
        service.profile_store().add_template(std::string(R"({"slug":")") + slug +
                                             R"(","sortOrder":-1,"requiresVip":true})");
    }
    const auto list = call("profile_templates_list", R"({"language":"x"})");
    ASSERT_TRUE(list.first) << list.second;
    EXPECT_EQ(answer_json(list).size(), 3u);
    EXPECT_THAT(list.second,
                ::testing::StartsWith(R"([{"slug":"t1","title":"","subtitle":"","category":"","locale":"","tags":[],)"
                                      R"("channels":[],"minClientVersion":null,"requiresVip":true,)"
                                      R"("coverThumbnailUrl":null,"assetCount":0,"sortOrder":-1,"updatedAt":null},)"));
    EXPECT_THAT(catalogue_queries(), ElementsAre("?pageSize=100&page=1", "?pageSize=100&page=2"));

    service.script("GET", "/profile-templates", {.body = R"({"results":[{"slug":"a"}],"next":"n"})"});
    service.script("GET", "/profile-templates", {.status = 500});
    EXPECT_EQ(answer_json(call("profile_templates_list", R"({"language":"x"})")).value("code", ""), "server_error");
    service.script("GET", "/profile-templates", {.body = R"({"results":[{"slug":"a","subtitle":null}]})"});
    EXPECT_EQ(answer_json(call("profile_templates_list", R"({"language":"x"})")).value("code", ""), "invalid_response");
}

TEST_F(TemplateCommands, AReadTemplateWithoutPreviewOrAssetsAndAnImport) {
    service.profile_store().add_template(R"({"slug":"a/b","previewConfigData":null})");
    const auto read = call("profile_template_get", R"({"slug":"a/b","language":"x"})");
    ASSERT_TRUE(read.first) << read.second;
    EXPECT_THAT(read.second, ::testing::EndsWith(R"("description":"","configSchemaVersion":"",)"
                                                 R"("previewConfigData":null,"assets":[]})"));
    EXPECT_THAT(service.requests().back().target, HasSubstr("/profile-templates/a%2Fb"));

    const auto imported = call("profile_template_import", R"({"slug":"a/b","name":"","language":"x"})");
    ASSERT_TRUE(imported.first) << imported.second;
    EXPECT_EQ(service.requests_to("/profile-templates/a%2Fb/import").at(0).body, R"({"name":""})");
    EXPECT_THAT(answer_json(imported).value("id", ""), ::testing::StartsWith("profile-"));
    EXPECT_FALSE(call("profile_template_import", R"({"slug":"a/b","language":"x"})").first);
    EXPECT_EQ(service.requests_to("/profile-templates/a%2Fb/import").size(), 1u);
}

}  // namespace
}  // namespace vokta::profiles
