// The session and start-up commands through the dispatcher, against the cloud service double.
#include "desktop/account/session/session_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/api/session.hpp"
#include "desktop/account/session/cloud_command_test_support.hpp"

namespace vokta::session {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace keys = core::api::session;

constexpr std::string_view kNone =
    R"({"identityType":"none","subjectId":null,"user":null,"expiresAt":null,"mergeStatus":null})";
constexpr std::string_view kEnglish = R"({"args":{"language":"en-US"}})";

class SessionCommands : public testing::CloudCommandTest {
protected:
    testing::Answer call(std::string name, std::string_view payload = kEnglish) {
        return CloudCommandTest::call(session_command_entries(), std::move(name), payload);
    }
    void store_user() {
        service.add_user("ada", "pw", "ada@example.com");
        service.add_user_session("u-token", "u-secret", "ada");
        keyring.preload(keys::kUserKey, core::api::stored_form(secret("u-token", "u-secret", "session-9")));
    }
    void store_anonymous() {
        service.add_anonymous_session("a-token", "a-secret", "anon-1");
        keyring.preload(keys::kAnonymousKey, core::api::stored_form(secret("a-token", "a-secret", "anon-1")));
    }
    static constexpr std::string_view kStoredUser =
        R"({"identityType":"user","subjectId":"session-9","user":null,"expiresAt":"2027-01-01T00:00:00Z",)"
        R"("mergeStatus":null})";
    static constexpr std::string_view kStoredAnonymous =
        R"({"identityType":"anonymous","subjectId":"anon-1","user":null,"expiresAt":"2027-01-01T00:00:00Z",)"
        R"("mergeStatus":null})";
};

TEST_F(SessionCommands, WithoutACredentialTheIdentityIsNoneAndNothingIsSent) {
    EXPECT_EQ(call("session_current", "{}"), (testing::Answer{true, std::string(kNone)}));
    EXPECT_EQ(call("session_me"), (testing::Answer{true, std::string(kNone)}));
    EXPECT_THAT(service.requests(), IsEmpty());
}

TEST_F(SessionCommands, EnsureRefusesCallsWithoutArgsAndReadsTheAnswerItsSessionGives) {
    EXPECT_EQ(call("session_ensure", "{}"),
              (testing::Answer{false, R"("command session_ensure missing required key args")"}));
    EXPECT_THAT(service.requests(), IsEmpty());
    const auto created = call("session_ensure");
    ASSERT_TRUE(created.first) << created.second;
    EXPECT_EQ(answer_json(created).value("identityType", ""), "anonymous");
    EXPECT_EQ(call("session_current", "{}"), created) << "the stored identity is the one made";
}

TEST_F(SessionCommands, OfflineEnsureKeepsTheUserWhileMeFails) {
    store_user();
    client_base_url = unreachable_base_url();
    EXPECT_EQ(call("session_ensure"), (testing::Answer{true, std::string(kStoredUser)}));
    const auto me = call("session_me");
    EXPECT_FALSE(me.first);
    EXPECT_EQ(answer_json(me).value("code", ""), "network_error");
    EXPECT_TRUE(keyring.stored(keys::kUserKey)) << "a service out of reach signs nobody out";
    EXPECT_THAT(session_events(), IsEmpty());
}

TEST_F(SessionCommands, AReplacedSessionSeenByMeIsToldAndForgotten) {
    store_user();
    store_anonymous();
    service.script("GET", "/auth/me", {.status = 401, .body = R"({"error":{"code":"desktop_session_replaced"}})"});
    const auto me = call("session_me");
    EXPECT_FALSE(me.first);
    EXPECT_EQ(answer_json(me).value("code", ""), "desktop_session_replaced");
    EXPECT_THAT(session_events(), ElementsAre(R"({"type":"desktopSessionReplaced"})"));
    EXPECT_FALSE(keyring.stored(keys::kUserKey));
    EXPECT_TRUE(keyring.stored(keys::kAnonymousKey)) << "the anonymous session stays";
    EXPECT_EQ(call("session_current", "{}"), (testing::Answer{true, std::string(kStoredAnonymous)}));
}

TEST_F(SessionCommands, AReplacedSessionSeenByEnsureBecomesANewAnonymousSessionWithoutAnEvent) {
    store_user();
    store_anonymous();
    service.script("GET", "/auth/me", {.status = 401, .body = R"({"error":{"code":"desktop_session_replaced"}})"});
    const auto ensured = call("session_ensure");
    ASSERT_TRUE(ensured.first) << ensured.second;
    EXPECT_EQ(answer_json(ensured).value("identityType", ""), "anonymous");
    EXPECT_NE(answer_json(ensured).value("subjectId", ""), "anon-1") << "a new session, not the stored one";
    EXPECT_EQ(service.anonymous_creations(), 1u);
    EXPECT_FALSE(keyring.stored(keys::kUserKey));
    EXPECT_THAT(session_events(), IsEmpty());
}

TEST_F(SessionCommands, MeReportsWhatTheServiceSaysTheSessionIs) {
    store_anonymous();
    struct Case {
        const char* answer;
        const char* identity;
    };
    const Case cases[] = {
        {R"({"identityType":"user"})",
         R"({"identityType":"user","subjectId":null,"user":null,"expiresAt":null,"mergeStatus":null})"},
        {R"({"identityType":"robot","anonymousIdentityId":"x","expiresAt":"soon","user":{"id":1}})",
         R"({"identityType":"anonymous","subjectId":"x","user":null,"expiresAt":"soon","mergeStatus":null})"},
        {R"({"identityType":"user","user":{"id":-7,"username":"u","email":"e","hasPassword":true}})",
         R"({"identityType":"user","subjectId":null,"user":{"id":-7,"username":"u","email":"e",)"
         R"("hasPassword":true},"expiresAt":null,"mergeStatus":null})"},
    };
    for (const Case& c : cases) {
        service.script("GET", "/auth/me", {.body = c.answer});
        EXPECT_EQ(call("session_me"), (testing::Answer{true, c.identity})) << c.answer;
    }
}

TEST_F(SessionCommands, LogoutWithoutAUserSendsNoSignOutAndRefreshesTheAnonymousSession) {
    store_anonymous();
    const auto out = call("auth_logout");
    ASSERT_TRUE(out.first) << out.second;
    EXPECT_EQ(answer_json(out).value("identityType", ""), "anonymous");
    EXPECT_THAT(service.requests_to("/auth/logout"), IsEmpty());
    EXPECT_EQ(service.requests_to("/auth/anonymous").size(), 1u);
}

TEST_F(SessionCommands, AnOfflineLogoutFailsYetSignsOutAndAnswersTheIdentityLeft) {
    store_user();
    store_anonymous();
    client_base_url = unreachable_base_url();
    const auto out = call("auth_logout");
    ASSERT_FALSE(out.first);
    const json::Value error = answer_json(out);
    EXPECT_EQ(error.value("code", ""), "network_error");
    EXPECT_THAT(out.second, ::testing::EndsWith(R"("details":{"identity":)" + std::string(kStoredAnonymous) + "}}"));
    EXPECT_FALSE(keyring.stored(keys::kUserKey));
    EXPECT_EQ(call("session_current", "{}"), (testing::Answer{true, std::string(kStoredAnonymous)}));
}

TEST(SessionIdentityLeft, JoinsTheServicesDetailsWithoutLosingThem) {
    const core::api::SessionIdentity none;
    const auto details = [&](std::shared_ptr<const json::Value> given) {
        core::api::ApiError error{.code = "server_error", .details = std::move(given)};
        return json::to_string(*with_remaining_identity(std::move(error), none).details);
    };
    const std::string identity = R"("identity":)" + std::string(kNone);
    EXPECT_EQ(details(nullptr), "{" + identity + "}");
    EXPECT_EQ(details(std::make_shared<const json::Value>(*json::parse(R"({"field":"x"})"))),
              R"({"field":"x",)" + identity + "}");
    EXPECT_EQ(details(std::make_shared<const json::Value>(*json::parse("[1]"))), R"({"cause":[1],)" + identity + "}");
}

TEST_F(SessionCommands, BootstrapHandsOnTheStartUpRecordAndFailsOfflineWithoutChanges) {
    service.set_bootstrap(R"({"serverTime":"t","api":{"forceUpdate":true},"security":{},"notices":[{"b":1,"a":2}]})");
    EXPECT_EQ(call("session_bootstrap"),
              (testing::Answer{true,
                               R"({"serverTime":"t","environment":null,"api":{"baseUrl":null,)"
                               R"("minSupportedClientVersion":null,"latestClientVersion":null,"forceUpdate":true,)"
                               R"("updateUrl":null,"maintenance":{"enabled":false,"message":""}},)"
                               R"("security":{"httpsRequired":false,"anonymousRequired":false,)"
                               R"("requestSignatureRequiredFor":[],"signatureAlgorithm":null,)"
                               R"("timestampMaxSkewSeconds":null},"limits":null,"features":null,)"
                               R"("endpoints":null,"config":null,"notices":[{"a":2,"b":1}]})"}));
    EXPECT_EQ(service.requests_to("/bootstrap").at(0).header("Authorization"), std::nullopt);
    const auto templates = client().with_state(
        [](const core::api::ApiClientState& s) { return s.signature_templates; });
    EXPECT_EQ(templates, core::api::default_signature_templates()) << "an empty list changes nothing";
}

TEST_F(SessionCommands, OfflineBootstrapIsANetworkError) {
    client_base_url = unreachable_base_url();
    const auto answer = call("session_bootstrap");
    EXPECT_FALSE(answer.first);
    EXPECT_EQ(answer_json(answer).value("code", ""), "network_error");
}

}  // namespace
}  // namespace vokta::session
