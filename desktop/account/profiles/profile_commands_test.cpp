// The profile commands through the dispatcher, against the cloud service double.
#include "desktop/account/profiles/profile_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/account/session/cloud_command_test_support.hpp"
#include "testing/cloud_service/profile_store.hpp"

namespace vokta::profiles {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using session::testing::Answer;

constexpr std::string_view kEmptyDocument = R"({"schemaVersion":"1.0","name":"","channels":[],"scenes":[]})";

class ProfileCommands : public session::testing::CloudCommandTest {
protected:
    Answer call(std::string name, std::string_view args) {
        return CloudCommandTest::call(profile_command_entries(), std::move(name),
                                      std::string(R"({"args":)") + std::string(args) + "}");
    }
    static std::string summary(int n) {
        return R"({"id":"p)" + std::to_string(n) + R"(","name":"P)" + std::to_string(n) + R"(","currentVersion":1})";
    }
    static std::string written_summary(int n) {
        return R"({"id":"p)" + std::to_string(n) + R"(","name":"P)" + std::to_string(n) +
               R"(","appName":"","packageName":"","channels":[],"status":"","currentVersion":1,)"
               R"("currentVersionId":null,"configSchemaVersion":"","minClientVersion":null,"createdAt":null,)"
               R"("updatedAt":null})";
    }
    std::vector<std::string> list_targets() const {
        std::vector<std::string> targets;
        for (const auto& request : service.requests_to("/profiles")) {
            targets.push_back(request.target.substr(request.target.find('?')));
        }
        return targets;
    }
};

TEST_F(ProfileCommands, AListOfTwoPagesIsReadWholeInOrder) {
    service.set_profiles({summary(1), summary(2), summary(3), summary(4)}, 3);
    const auto list = call("profiles_list", R"({"language":"en-US"})");
    ASSERT_TRUE(list.first) << list.second;
    EXPECT_EQ(list.second, "[" + written_summary(1) + "," + written_summary(2) + "," + written_summary(3) + "," +
                               written_summary(4) + "]");
    EXPECT_THAT(list_targets(), ElementsAre("?pageSize=100&page=1", "?pageSize=100&page=2"));
}

TEST_F(ProfileCommands, AListThatFailsOnAnyPageAnswersNothingOfIt) {
    const std::string first = R"({"results":[)" + summary(1) + R"(],"next":"more"})";
    struct Case {
        vokta::testing::CloudAnswer second;
        const char* code;
    };
    const Case cases[] = {
        {{.status = 500}, "server_error"},
        {{.body = R"({"next":null})"}, "invalid_response"},
        {{.body = R"({"results":[{"name":"no id"}],"next":null})"}, "invalid_response"},
    };
    for (const Case& c : cases) {
        service.script("GET", "/profiles", {.body = first});
        service.script("GET", "/profiles", c.second);
        const auto list = call("profiles_list", R"({"language":"en-US"})");
        EXPECT_FALSE(list.first) << list.second;
        EXPECT_EQ(answer_json(list).value("code", ""), c.code);
    }
    service.script("GET", "/profiles", {.body = R"({"results":[]})"});
    EXPECT_EQ(call("profiles_list", R"(["en-US"])"), (Answer{true, "[]"})) << "a missing next ends the list";
}

TEST_F(ProfileCommands, ABaseVersionOutsideItsRangeIsRefusedAndZeroIsSent) {
    service.profile_store().add_profile(R"({"id":"p1","name":"P","currentVersion":1})");
    for (const char* version : {"4294967296", "-1", "1.5", "1e2", "\"1\"", "null"}) {
        const auto saved = call("profile_save", std::string(R"({"profileId":"p1","baseVersion":)") + version +
                                                    R"(,"config":{},"language":"en-US"})");
        EXPECT_FALSE(saved.first) << version;
        EXPECT_THAT(saved.second, HasSubstr("invalid args `args` for command `profile_save`")) << version;
    }
    EXPECT_THAT(service.requests(), IsEmpty());

    const auto stale = call("profile_save", R"({"profileId":"p1","baseVersion":0,"config":{},"language":"en-US"})");
    ASSERT_FALSE(stale.first);
    EXPECT_EQ(answer_json(stale).value("code", ""), "version_conflict");
    EXPECT_EQ(answer_json(stale).value("status", 0), 409);
    const auto sent = service.requests_to("/profiles/p1");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "PUT");
    EXPECT_EQ(sent[0].body, R"({"baseVersion":0,"name":"","channels":[],"configSchemaVersion":"1.0","configData":)" +
                                std::string(kEmptyDocument) + "}");
    EXPECT_THAT(session_events(), IsEmpty());

    const auto current = call("profile_save",
                              R"({"profileId":"p1","baseVersion":1,"config":{"name":"N"},"language":"en-US"})");
    ASSERT_TRUE(current.first) << current.second;
    EXPECT_EQ(answer_json(current).value("currentVersion", 0), 2);
}

TEST_F(ProfileCommands, CreateSendsTheDefaultedDocumentAndRefusesAConfigThatIsNoObject) {
    for (const char* config : {"[]", "null", R"("{}")", R"({"scenes":[{}]})"}) {
        const auto refused = call("profile_create", std::string(R"({"config":)") + config + R"(,"language":"x"})");
        EXPECT_FALSE(refused.first) << config;
        EXPECT_TRUE(answer_json(refused).is_string()) << config;
    }
    EXPECT_THAT(service.requests(), IsEmpty());
    const auto created = call("profile_create", R"({"config":{},"language":"en-US"})");
    ASSERT_TRUE(created.first) << created.second;
    EXPECT_EQ(service.requests_to("/profiles").at(0).body,
              R"({"name":"","channels":[],"configSchemaVersion":"1.0","configData":)" + std::string(kEmptyDocument) +
                  "}");
    EXPECT_THAT(created.second, ::testing::EndsWith(R"("configData":)" + std::string(kEmptyDocument) + "}"));
}

TEST_F(ProfileCommands, ARepeatedKeyInTheArgumentsKeepsItsLastValue) {
    const auto created = call("profile_create", R"({"config":{"name":"a","name":"b"},"language":"en-US"})");
    ASSERT_TRUE(created.first) << created.second;
    EXPECT_THAT(service.requests_to("/profiles").at(0).body, StartsWith(R"({"name":"b",)"));
}

TEST_F(ProfileCommands, ReadsDuplicatesAndDeletesOneProfile) {
    service.profile_store().add_profile(R"({"id":"a/b","name":"Slash","extra":1})");
    const auto read = call("profile_get", R"({"profileId":"a/b","language":"en-US","ignored":true})");
    ASSERT_TRUE(read.first) << read.second;
    EXPECT_EQ(read.second, R"({"id":"a/b","name":"Slash","appName":"","packageName":"","channels":[],"status":"",)"
                           R"("currentVersion":null,"currentVersionId":null,"configSchemaVersion":"",)"
                           R"("minClientVersion":null,"createdAt":null,"updatedAt":null,"configData":null})");
    EXPECT_THAT(service.requests().at(0).target, HasSubstr("/profiles/a%2Fb"));

    const auto copy = call("profile_duplicate", R"(["a/b","en-US"])");
    ASSERT_TRUE(copy.first) << copy.second;
    EXPECT_EQ(answer_json(copy).value("name", ""), "Slash (copy)");

    service.script("DELETE", "/profiles/a%2Fb", {.body = "not json"});
    EXPECT_EQ(call("profile_delete", R"({"profileId":"a/b","language":"en-US"})"), (Answer{true, "null"}));
    EXPECT_EQ(call("profile_delete", R"({"profileId":"gone","language":"en-US"})").first, false);
}

TEST_F(ProfileCommands, AStoredDocumentThatBreaksTheRulesIsAnUnreadableAnswer) {
    service.profile_store().add_profile(R"({"id":"p1","configData":{"scenes":[{"name":"no id"}]}})");
    const auto read = call("profile_get", R"({"profileId":"p1","language":"en-US"})");
    EXPECT_EQ(answer_json(read).value("code", ""), "invalid_response");
    EXPECT_THAT(answer_json(read).value("developerMessage", ""), HasSubstr("missing field `id`"));
}

}  // namespace
}  // namespace vokta::profiles
