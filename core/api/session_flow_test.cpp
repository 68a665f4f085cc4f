// The session operations against the cloud service double.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "common/log/testing.hpp"
#include "core/api/cloud_test_support.hpp"
#include "core/api/session.hpp"
#include "core/api/session_state.hpp"
#include "core/api/sign_in.hpp"
#include "testing/eventually.hpp"

namespace vokta::core::api {
namespace {

using testing::kLanguage;
using vokta::testing::CloudAnswer;

class SessionFlow : public testing::CloudTest {
protected:
    std::optional<Secret> stored(std::string_view key) const {
        const auto text = keyring.stored(key);
        return text ? parse_stored_secret(*text) : std::nullopt;
    }
    const Secret anonymous = secret("a-token", "a-secret", "anon-1");
    const Secret user = secret("u-token", "u-secret", "session-9");
};

TEST_F(SessionFlow, AFirstStartCreatesAnUnsignedAnonymousSession) {
    auto client = make_client();
    const auto identity = client::ensure_session(*client, kLanguage);
    ASSERT_TRUE(identity) << to_string(identity.error());
    EXPECT_EQ(identity->identity_type, IdentityType::anonymous);
    const auto requests = service.requests_to("/auth/anonymous");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].header("Authorization"));
    EXPECT_FALSE(requests[0].is_signed());
    EXPECT_THAT(requests[0].body, ::testing::StartsWith(R"({"installId":")"));
    const auto saved = stored(session::kAnonymousKey);
    ASSERT_TRUE(saved);
    EXPECT_EQ(identity->subject_id, saved->sub_id);
    client->with_state([&](const ApiClientState& state) { EXPECT_EQ(state.anonymous, saved); });
}

TEST_F(SessionFlow, ARefreshIsSignedWithTheAnonymousSession) {
    service.add_anonymous_session("a-token", "a-secret", "anon-1");
    keyring.preload(session::kAnonymousKey, stored_form(anonymous));
    auto client = make_client();
    const auto identity = client::ensure_session(*client, kLanguage);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->subject_id, "anon-1");
    const auto requests = service.requests_to("/auth/anonymous");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Anonymous a-token");
    EXPECT_TRUE(requests[0].is_signed()) << "forced, though no template names the path";
    EXPECT_NE(stored(session::kAnonymousKey)->token, "a-token") << "the new secret is stored";
    EXPECT_EQ(service.anonymous_creations(), 0u);
}

TEST_F(SessionFlow, ARejectedRefreshMakesOneNewSession) {
    keyring.preload(session::kAnonymousKey, stored_form(anonymous));  // unknown to the service
    auto client = make_client();
    const auto identity = client::ensure_session(*client, kLanguage);
    ASSERT_TRUE(identity);
    EXPECT_EQ(service.anonymous_creations(), 1u);
    const auto requests = service.requests_to("/auth/anonymous");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].is_signed());
    EXPECT_FALSE(requests[1].header("Authorization"));
    EXPECT_NE(stored(session::kAnonymousKey)->token, "a-token");
}

TEST_F(SessionFlow, ARejectedRefreshThatCannotBeReplacedLeavesNoSession) {
    keyring.preload(session::kAnonymousKey, stored_form(anonymous));
    auto client = make_client();
    service.script("POST", "/auth/anonymous", {.status = 401, .body = R"({"error":{"code":"invalid_token"}})"});
    service.script("POST", "/auth/anonymous", {.status = 503});
    const auto identity = client::ensure_session(*client, kLanguage);
    ASSERT_FALSE(identity);
    EXPECT_EQ(identity.error().code, "server_error");
    EXPECT_FALSE(keyring.stored(session::kAnonymousKey));
    EXPECT_EQ(client::current_identity(*client).identity_type, IdentityType::none);
}

TEST_F(SessionFlow, AnUnreachableServiceKeepsTheUserSignedIn) {
    keyring.preload(session::kUserKey, stored_form(user));
    auto client = make_client(std::nullopt, unreachable_base_url());
    const auto identity = client::ensure_session(*client, kLanguage);
    ASSERT_TRUE(identity);
    EXPECT_EQ(*identity, (SessionIdentity{.identity_type = IdentityType::user,
                                          .subject_id = "session-9",
                                          .expires_at = "2027-01-01T00:00:00Z"}));
    EXPECT_TRUE(keyring.stored(session::kUserKey));
}

TEST_F(SessionFlow, AUserSessionTheServiceRejectsGivesWayToAnAnonymousOne) {
    keyring.preload(session::kUserKey, stored_form(user));  // unknown to the service
    auto client = make_client();
    const auto identity = client::ensure_session(*client, kLanguage);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->identity_type, IdentityType::anonymous);
    EXPECT_FALSE(keyring.stored(session::kUserKey));
    EXPECT_EQ(service.anonymous_creations(), 1u);
}

TEST_F(SessionFlow, MeReadsWhoTheSessionBelongsTo) {
    service.add_user_session("u-token", "u-secret", "ann");
    keyring.preload(session::kUserKey, stored_form(user));
    auto client = make_client();
    const auto identity = client::me(*client, kLanguage);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->identity_type, IdentityType::user);
    ASSERT_TRUE(identity->user);
    EXPECT_EQ(identity->user->username, "ann");
    EXPECT_FALSE(identity->subject_id);

    service.script("GET", "/auth/me", {.body = R"({"identityType":"User","expiresAt":"e"})"});
    EXPECT_EQ(client::me(*client, kLanguage)->identity_type, IdentityType::anonymous);
    service.script("GET", "/auth/me", {.body = R"({"identityType":"user","user":{"email":null}})"});
    EXPECT_EQ(client::me(*client, kLanguage).error().code, "invalid_response");

    auto nobody = make_client(std::nullopt, unreachable_base_url());
    nobody->with_state([](ApiClientState& state) { state.user.reset(); });
    EXPECT_EQ(client::me(*nobody, kLanguage), SessionIdentity{});
}

TEST_F(SessionFlow, SignInReplacesTheAnonymousSession) {
    service.add_user("ann", "pw", "ann@example.test");
    auto client = make_client();
    ASSERT_TRUE(client::ensure_session(*client, kLanguage));
    const std::string anonymous_token = stored(session::kAnonymousKey)->token;

    const auto identity = client::login_username(*client, "ann", "pw", kLanguage);
    ASSERT_TRUE(identity) << to_string(identity.error());
    EXPECT_EQ(identity->identity_type, IdentityType::user);
    ASSERT_TRUE(identity->merge_status);
    EXPECT_EQ(identity->merge_status->status, "merged");
    const auto login = service.requests_to("/auth/login/username");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_FALSE(login[0].header("Authorization"));
    EXPECT_THAT(login[0].body, ::testing::EndsWith(R"("language":"en-US","username":"ann",)"
                                                   R"("password":"pw","anonymousToken":")" +
                                                   anonymous_token + "\"}"));
    EXPECT_FALSE(keyring.stored(session::kAnonymousKey));
    const auto saved = stored(session::kUserKey);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->sub_id, identity->subject_id);
    const auto credential = client::current_credential(*client);
    EXPECT_EQ(credential.mode, AuthMode::User);
    EXPECT_EQ(credential.secret, saved);
}

TEST_F(SessionFlow, AFailedSignInChangesNothing) {
    service.add_user("ann", "pw");
    service.add_anonymous_session("a-token", "a-secret", "anon-1");
    keyring.preload(session::kAnonymousKey, stored_form(anonymous));
    auto client = make_client();
    const auto wrong = client::login_username(*client, "ann", "nope", kLanguage);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().code, "invalid_credentials");
    EXPECT_EQ(wrong.error().status, 401);
    service.script("POST", "/auth/login/email", {.body = R"({"token":"t","signingSecret":"s","user":null})"});
    const auto malformed = client::login_email(*client, "a@example.test", "123", kLanguage);
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error().code, "invalid_response");
    EXPECT_EQ(stored(session::kAnonymousKey), anonymous);
    EXPECT_FALSE(keyring.stored(session::kUserKey));
    client->with_state([&](const ApiClientState& state) {
        EXPECT_EQ(state.anonymous, anonymous);
        EXPECT_FALSE(state.user);
    });
}

TEST_F(SessionFlow, RegistrationByEmailSendsAbsentNamesEmpty) {
    auto client = make_client();
    const auto identity = client::register_email(*client, "b@example.test", "123", std::nullopt, std::nullopt,
                                                 kLanguage);
    ASSERT_TRUE(identity);
    const auto sent = service.requests_to("/auth/register/email");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_THAT(sent[0].body, ::testing::EndsWith(R"("email":"b@example.test","code":"123","username":"",)"
                                                  R"("password":"","anonymousToken":""})"));
}

TEST_F(SessionFlow, LogoutEndsTheUserSessionAndStartsAnAnonymousOne) {
    service.add_user_session("u-token", "u-secret", "ann");
    keyring.preload(session::kUserKey, stored_form(user));
    auto client = make_client();
    const auto identity = client::logout(*client, kLanguage);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->identity_type, IdentityType::anonymous);
    const auto logout = service.requests_to("/auth/logout");
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0].header("Authorization"), "Token u-token");
    EXPECT_EQ(service.live_user_sessions(), 0u);
    EXPECT_FALSE(keyring.stored(session::kUserKey));
}

TEST_F(SessionFlow, OfflineLogoutSignsOutLocallyAndReportsTheNetwork) {
    keyring.preload(session::kUserKey, stored_form(user));
    auto client = make_client(std::nullopt, unreachable_base_url());
    const auto identity = client::logout(*client, kLanguage);
    ASSERT_FALSE(identity);
    EXPECT_EQ(identity.error().code, "network_error");
    EXPECT_FALSE(keyring.stored(session::kUserKey));
    EXPECT_EQ(client::current_identity(*client).identity_type, IdentityType::none);
}

TEST_F(SessionFlow, OverlappingEnsureCallsShareOneCreation) {
    auto client = make_client();
    service.script("POST", "/auth/anonymous", {.hold = true, .own = true});
    std::optional<ApiResult<SessionIdentity>> first;
    std::optional<ApiResult<SessionIdentity>> second;
    std::thread a([&] { first = client::ensure_session(*client, kLanguage); });
    ASSERT_TRUE(vokta::testing::eventually([&] { return service.held_count() == 1; }));
    std::thread b([&] { second = client::ensure_session(*client, kLanguage); });
    // The second call has joined once it holds the creation too.
    EXPECT_TRUE(vokta::testing::eventually([&] {
        return client->with_state([](const ApiClientState& state) { return state.anonymous_creation.use_count(); }) >=
               3;
    }));
    service.release_held();
    a.join();
    b.join();
    ASSERT_TRUE(first && *first);
    ASSERT_TRUE(second && *second);
    EXPECT_EQ(**first, **second);
    EXPECT_EQ(service.requests_to("/auth/anonymous").size(), 1u);
}

}  // namespace
}  // namespace vokta::core::api

namespace vokta::core::api {
namespace {

TEST_F(SessionFlow, AnswersThatDoNotDecodeStoreNothing) {
    auto client = make_client();
    service.script("POST", "/auth/anonymous", {.body = R"({"anonymousToken":"t"})"});
    const auto created = client::create_anonymous_session(*client, kLanguage);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().code, "invalid_response");
    EXPECT_THAT(*created.error().message, ::testing::HasSubstr("missing field `signingSecret`"));
    EXPECT_FALSE(keyring.stored(session::kAnonymousKey));
    EXPECT_EQ(client::current_identity(*client).identity_type, IdentityType::none);
    EXPECT_EQ(client::refresh_anonymous_session(*client, kLanguage).error(), client_error("no_anonymous_session"));
    EXPECT_EQ(client::require_user_credential(*client).error(), client_error("user_token_required"));
}

TEST_F(SessionFlow, NoTokenOrSigningSecretReachesTheLog) {
    log::testing::CapturedLog log;
    service.add_user("ann", "pw");
    auto client = make_client();
    ASSERT_TRUE(client::ensure_session(*client, kLanguage));
    ASSERT_TRUE(client::login_username(*client, "ann", "pw", kLanguage));
    const auto user_secret = client::require_user_credential(*client);
    ASSERT_TRUE(user_secret);
    service.script("GET", "/profiles/p1/runtime-config",
                   {.status = 302, .headers = {{"Location", "http://cdn.example.test/x?sig=abc"}}});
    EXPECT_FALSE(client::send_request(*client, "GET", "/profiles/p1/runtime-config?key=abc", {}, AuthMode::User,
                                      &*user_secret, false, kLanguage));
    service.revoke(user_secret->token);
    ASSERT_TRUE(client::ensure_session(*client, kLanguage)) << "the rejected user gives way";
    ASSERT_FALSE(log.events().empty());
    for (const auto& event : log.events()) {
        std::string text = event.message;
        for (const auto& [key, value] : event.fields) text += " " + key + "=" + value;
        for (const std::string_view secret :
             {std::string_view("token-"), std::string_view("secret-"), std::string_view("abc")}) {
            EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr(std::string(secret)))) << text;
        }
    }
}

}  // namespace
}  // namespace vokta::core::api
