// The account commands through the dispatcher, against the cloud service double.
#include "desktop/account/session/auth_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/log/testing.hpp"
#include "core/api/session.hpp"
#include "desktop/account/session/cloud_command_test_support.hpp"
#include "desktop/account/session/session_commands.hpp"

namespace vokta::session {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
namespace keys = core::api::session;

class AccountTest : public testing::CloudCommandTest {
protected:
    testing::Answer call(std::string name, std::string_view payload) {
        const auto& entries = name.starts_with("auth_logout") || name.starts_with("session_")
                                  ? session_command_entries()
                                  : auth_command_entries();
        return CloudCommandTest::call(entries, std::move(name), payload);
    }
    void store_anonymous() {
        service.add_anonymous_session("a-token", "a-secret", "anon-1");
        keyring.preload(keys::kAnonymousKey, core::api::stored_form(secret("a-token", "a-secret", "anon-1")));
    }
    void store_user(std::string password = "pw") {
        service.add_user("ada", std::move(password), "ada@example.com");
        service.add_user_session("u-token", "u-secret", "ada");
        keyring.preload(keys::kUserKey, core::api::stored_form(secret("u-token", "u-secret", "session-9")));
    }
    std::optional<core::api::Secret> stored(std::string_view key) const {
        const auto text = keyring.stored(key);
        return text ? core::api::parse_stored_secret(*text) : std::nullopt;
    }
};

// One account command's request: where it goes, under which credential, with which body.
struct BodyCase {
    const char* command;
    const char* args;
    const char* path;
    bool as_user;
    bool client_info;  // the body starts with the client description
    const char* own;   // the body's own members (after the client description, when it has one)
    const char* result;  // "null", or the identity type answered
};

constexpr BodyCase kBodies[] = {
    {"auth_send_email_code", R"({"email":"e@x","purpose":"bind","language":"en-US"})", "/auth/email-code/send", false,
     true, R"("email":"e@x","purpose":"bind")", "null"},
    {"auth_register_email", R"({"email":"n@x","code":"c1","language":"en-US"})", "/auth/register/email", false, true,
     R"("email":"n@x","code":"c1","username":"","password":"","anonymousToken":"a-token")", "user"},
    {"auth_register_username", R"({"username":"newbie","password":"p1","language":"en-US"})", "/auth/register/username",
     false, true, R"("username":"newbie","password":"p1","anonymousToken":"a-token")", "user"},
    {"auth_login_email", R"({"email":"ada@example.com","code":"123456","language":"en-US"})", "/auth/login/email",
     false, true, R"("email":"ada@example.com","code":"123456","anonymousToken":"a-token")", "user"},
    {"auth_login_username", R"(["ada","pw","en-US"])", "/auth/login/username", false, true,
     R"("username":"ada","password":"pw","anonymousToken":"a-token")", "user"},
    {"auth_password_reset_request", R"({"email":"ada@example.com","language":"en-US"})", "/auth/password-reset/request",
     false, true, R"("email":"ada@example.com")", "null"},
    {"auth_password_reset_confirm", R"({"token":"rt","newPassword":"n1","language":"en-US"})",
     "/auth/password-reset/confirm", false, false, R"("token":"rt","newPassword":"n1")", "null"},
    {"auth_bind_email", R"({"email":"ada@example.com","code":"123456","language":"en-US"})", "/auth/bind-email", true,
     true, R"("email":"ada@example.com","code":"123456")", "user"},
    {"auth_set_password", R"({"newPassword":"n1","language":"en-US"})", "/auth/password/set", true, false,
     R"("newPassword":"n1")", "user"},
    {"auth_change_password", R"({"oldPassword":"pw","newPassword":"n2","language":"en-US"})", "/auth/password/change",
     true, false, R"("oldPassword":"pw","newPassword":"n2")", "user"},
};

class AccountBodies : public AccountTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(AccountBodies, SendTheirMembersInOrderUnderTheirCredential) {
    const BodyCase& c = GetParam();
    store_anonymous();
    if (c.as_user) {
        store_user(std::string_view(c.command) == "auth_set_password" ? "" : "pw");
    } else {
        service.add_user("ada", "pw", "ada@example.com");
    }
    service.set_email_code("ada@example.com", "123456");
    const auto answer = call(c.command, std::string(R"({"args":)") + c.args + "}");
    ASSERT_TRUE(answer.first) << answer.second;
    if (std::string_view(c.result) == "null") {
        EXPECT_EQ(answer.second, "null");
    } else {
        EXPECT_EQ(answer_json(answer).value("identityType", ""), c.result);
    }
    const auto sent = service.requests_to(c.path);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Authorization"), c.as_user ? std::optional<std::string>("Token u-token") : std::nullopt);
    if (c.client_info) {
        EXPECT_THAT(sent[0].body, StartsWith(R"({"installId":")"));
        EXPECT_THAT(sent[0].body, EndsWith(std::string(R"("language":"en-US",)") + c.own + "}"));
    } else {
        EXPECT_EQ(sent[0].body, std::string("{") + c.own + "}");
    }
}

INSTANTIATE_TEST_SUITE_P(AllTen, AccountBodies, ::testing::ValuesIn(kBodies),
                         [](const auto& row) { return std::string(row.param.command); });

TEST_F(AccountTest, WithoutAnAnonymousSessionTheTokenHandedOverIsEmpty) {
    service.add_user("ada", "pw", "ada@example.com");
    service.set_email_code("ada@example.com", "1");
    const auto in = call("auth_login_email", R"({"args":{"email":"ada@example.com","code":"1","language":"x"}})");
    ASSERT_TRUE(in.first) << in.second;
    EXPECT_THAT(service.requests_to("/auth/login/email").at(0).body, EndsWith(R"("anonymousToken":""})"));
}

TEST_F(AccountTest, SignInStoresTheUserThenForgetsTheAnonymousSession) {
    store_anonymous();
    service.add_user("ada", "pw", "ada@example.com");
    const auto in = call("auth_login_username", R"({"args":{"username":"ada","password":"pw","language":"en-US"}})");
    ASSERT_TRUE(in.first) << in.second;
    const json::Value identity = answer_json(in);
    EXPECT_EQ(identity.at("user").value("username", ""), "ada");
    EXPECT_THAT(in.second, ::testing::EndsWith(R"("mergeStatus":{"status":"merged","mergedProfiles":0,)"
                                               R"("mergedBasemaps":0,"mergedMobileTokens":0}})"));
    EXPECT_FALSE(keyring.stored(keys::kAnonymousKey));
    ASSERT_TRUE(stored(keys::kUserKey));
    EXPECT_EQ(identity.value("subjectId", ""), stored(keys::kUserKey)->sub_id.value_or("?"));
    EXPECT_EQ(answer_json(call("session_current", "{}")).value("identityType", ""), "user");
}

TEST_F(AccountTest, AUserSessionTheStoreRefusesKeepsTheStoredAnonymousOne) {
    store_anonymous();
    service.add_user("ada", "pw", "ada@example.com");
    (void)client();
    keyring.fail(platform::credentials::CredentialCall::Write, "keyring locked");
    const auto in = call("auth_login_username", R"({"args":{"username":"ada","password":"pw","language":"en-US"}})");
    ASSERT_TRUE(in.first) << in.second;
    EXPECT_EQ(answer_json(call("session_current", "{}")).value("identityType", ""), "user") << "signed in for this run";
    EXPECT_TRUE(keyring.stored(keys::kAnonymousKey)) << "the next start still has a session";
}

TEST_F(AccountTest, TheMergeReportIsHandedOnAsTheServiceSentIt) {
    store_anonymous();
    const std::string login = R"({"token":"t","signingSecret":"s","sessionId":"sid","user":{"id":5},)";
    service.script("POST", "/auth/login/username",
                   {.body = login + R"("mergeStatus":{"status":"merged","mergedProfiles":2,"mergedBasemaps":1}})"});
    service.script("POST", "/auth/login/username", {.body = login + R"("clientType":"desktop"})"});
    const std::string args = R"({"args":{"username":"u","password":"p","language":"en-US"}})";
    EXPECT_EQ(call("auth_login_username", args),
              (testing::Answer{true, R"({"identityType":"user","subjectId":"sid","user":{"id":5,"username":"",)"
                                     R"("email":"","hasPassword":false},"expiresAt":null,"mergeStatus":{)"
                                     R"("status":"merged","mergedProfiles":2,"mergedBasemaps":1,)"
                                     R"("mergedMobileTokens":0}})"}));
    EXPECT_TRUE(answer_json(call("auth_login_username", args)).at("mergeStatus").is_null());
}

TEST_F(AccountTest, AWrongPasswordKeepsTheAnonymousSession) {
    store_anonymous();
    service.add_user("ada", "pw", "ada@example.com");
    const auto in = call("auth_login_username", R"({"args":{"username":"ada","password":"no","language":"en-US"}})");
    EXPECT_FALSE(in.first);
    EXPECT_EQ(answer_json(in).value("code", ""), "invalid_credentials");
    EXPECT_TRUE(keyring.stored(keys::kAnonymousKey));
    EXPECT_FALSE(keyring.stored(keys::kUserKey));
}

TEST_F(AccountTest, UserCommandsWithoutAUserSendNothing) {
    store_anonymous();
    for (const char* command : {"auth_set_password", "auth_bind_email", "auth_change_password"}) {
        const auto answer = call(command, R"({"args":{"newPassword":"n","oldPassword":"o","email":"e","code":"c",)"
                                          R"("language":"en-US"}})");
        EXPECT_FALSE(answer.first) << command;
        EXPECT_EQ(answer_json(answer).value("code", ""), "user_token_required") << command;
        EXPECT_TRUE(answer_json(answer).at("status").is_null()) << command;
    }
    EXPECT_THAT(service.requests(), IsEmpty());
    EXPECT_THAT(session_events(), IsEmpty());
}

TEST_F(AccountTest, AReplacedSessionDuringABindSignsTheUserOutAndIsTold) {
    store_user();
    service.script("POST", "/auth/bind-email",
                   {.status = 401, .body = R"({"error":{"code":"desktop_session_replaced"}})"});
    const auto answer = call("auth_bind_email", R"({"args":{"email":"e","code":"c","language":"en-US"}})");
    EXPECT_EQ(answer_json(answer).value("code", ""), "desktop_session_replaced");
    EXPECT_FALSE(keyring.stored(keys::kUserKey));
    EXPECT_THAT(session_events(), ElementsAre(R"({"type":"desktopSessionReplaced"})"));
}

TEST_F(AccountTest, AChangedPasswordStoresTheNewSessionWithoutAMergeReport) {
    store_user();
    const auto answer = call("auth_change_password",
                             R"({"args":{"oldPassword":"pw","newPassword":"n","language":"x"}})");
    ASSERT_TRUE(answer.first) << answer.second;
    EXPECT_TRUE(answer_json(answer).at("mergeStatus").is_null());
    ASSERT_TRUE(stored(keys::kUserKey));
    EXPECT_THAT(stored(keys::kUserKey)->token, StartsWith("changed-token-"));
}

TEST_F(AccountTest, AnswersWithoutBodiesAndUnreadableOnes) {
    service.script("POST", "/auth/email-code/send", {.body = "<html>sent</html>"});
    const auto code = call("auth_send_email_code", R"({"args":{"email":"e","purpose":"login","language":"x"}})");
    EXPECT_FALSE(code.first);
    EXPECT_EQ(answer_json(code).value("code", ""), "invalid_response");
    service.script("POST", "/auth/password-reset/request", {.status = 204});
    EXPECT_EQ(call("auth_password_reset_request", R"({"args":{"email":"e","language":"x"}})"),
              (testing::Answer{true, "null"}));
}

TEST_F(AccountTest, RefusalsNameTheFieldAndNeverTheValue) {
    struct Case {
        const char* command;
        const char* args;
        const char* refusal;
    };
    const Case cases[] = {
        {"auth_send_email_code", R"({"email":"e","language":"x"})", "missing field `purpose`"},
        {"auth_send_email_code", R"({"language":"x"})", "missing field `email`"},
        {"auth_register_email", R"({"email":"e","code":"c","username":7,"language":"x"})",
         "invalid type: integer, expected a string"},
        {"auth_login_username", R"("hunter2")", "invalid type: string, expected struct LoginUsernameArgs"},
        {"auth_login_username", R"({"username":"u","password":true,"language":"x"})",
         "invalid type: boolean, expected a string"},
        {"auth_change_password", R"({"oldPassword":1.25,"newPassword":"n","language":"x"})",
         "invalid type: floating point, expected a string"},
        {"auth_set_password", R"({"newPassword":null,"language":"x"})", "invalid type: null, expected a string"},
        {"auth_password_reset_confirm", R"(["t","n"])", "invalid length 2"},
    };
    for (const Case& c : cases) {
        const auto answer = call(c.command, std::string(R"({"args":)") + c.args + "}");
        EXPECT_FALSE(answer.first) << c.args;
        EXPECT_THAT(answer.second, HasSubstr(c.refusal)) << c.args;
        for (const char* value : {"hunter2", "7", "true", "1.25"}) {
            EXPECT_THAT(answer.second, Not(HasSubstr(std::string("`") + value))) << c.args;
            EXPECT_THAT(answer.second, Not(HasSubstr(std::string("\"") + value))) << c.args;
        }
    }
    EXPECT_THAT(service.requests(), IsEmpty());
}

TEST_F(AccountTest, OptionalRegistrationFieldsAndExtraKeys) {
    for (const char* args : {R"({"email":"a@x","code":"c","username":null,"password":null,"language":"x","extra":1})",
                             R"({"email":"b@x","code":"c","language":"x"})"}) {
        const auto answer = call("auth_register_email", std::string(R"({"args":)") + args + "}");
        EXPECT_TRUE(answer.first) << answer.second;
    }
    for (const auto& sent : service.requests_to("/auth/register/email")) {
        EXPECT_THAT(sent.body, HasSubstr(R"("username":"","password":"","anonymousToken":"")"));
    }
}

TEST_F(AccountTest, BothOptionalRegistrationFieldsReachTheirOwnMembers) {
    store_anonymous();
    const auto answer = call("auth_register_email", R"({"args":{"email":"n@x","code":"c1","username":"newbie",)"
                                                    R"("password":"s3cret-1","language":"en-US"}})");
    ASSERT_TRUE(answer.first) << answer.second;
    const auto sent = service.requests_to("/auth/register/email");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_THAT(sent[0].body, EndsWith(R"("email":"n@x","code":"c1","username":"newbie","password":"s3cret-1",)"
                                       R"("anonymousToken":"a-token"})"));
    EXPECT_EQ(answer_json(answer).at("user").value("username", ""), "newbie");
}

TEST_F(AccountTest, NothingOfAnAccountCallReachesTheLog) {
    log::testing::CapturedLog captured;
    store_anonymous();
    service.add_user("ada", "pa55-word", "ada@example.com");
    service.script("POST", "/auth/login/username", {.status = 500, .body = "tok-leak pa55-word"});
    (void)call("auth_login_username", R"({"args":{"username":"ada","password":"pa55-word","language":"x"}})");
    (void)call("auth_login_username", R"({"args":{"username":"ada","password":"pa55-word","language":"x"}})");
    (void)call("auth_set_password", R"({"args":{"newPassword":["pa55-word"],"language":"x"}})");
    const std::string all = log::testing::describe(captured.events());
    EXPECT_THAT(all, Not(HasSubstr("pa55-word")));
    EXPECT_THAT(all, Not(HasSubstr("tok-leak")));
    EXPECT_THAT(all, Not(HasSubstr("anon-token")));
}

}  // namespace
}  // namespace vokta::session
