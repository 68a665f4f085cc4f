// Account upkeep against the cloud service double: what each operation sends, who it acts for,
// and what becomes of the sessions afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/api/account.hpp"
#include "core/api/bootstrap.hpp"
#include "core/api/cloud_test_support.hpp"
#include "core/api/request.hpp"
#include "core/api/session.hpp"

namespace vokta::core::api {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::kLanguage;
using vokta::testing::CloudAnswer;

class Account : public testing::CloudTest {
protected:
    void anonymous_session() {
        service.add_anonymous_session("a-token", "a-secret", "anon-1");
        keyring.preload(session::kAnonymousKey, stored_form(anonymous));
    }
    void user_session(std::string password = {}) {
        service.add_user("ann", std::move(password), "ann@old.test");
        service.add_user_session("u-token", "u-secret", "ann");
        keyring.preload(session::kUserKey, stored_form(user));
    }
    std::optional<Secret> user_slot(const ApiClient& client) const {
        return client.with_state([](const ApiClientState& state) { return state.user; });
    }
    std::optional<Secret> stored(std::string_view key) const {
        const auto text = keyring.stored(key);
        return text ? parse_stored_secret(*text) : std::nullopt;
    }
    const Secret anonymous = secret("a-token", "a-secret", "anon-1");
    const Secret user = secret("u-token", "u-secret", "session-9");
};

using UserOperation = std::function<ApiError(ApiClient&)>;

template <class Result>
ApiError error_of(Result result) {
    return result ? ApiError{} : result.error();
}

const std::pair<const char*, UserOperation> kUserOperations[] = {
    {"bind_email", [](ApiClient& c) { return error_of(client::bind_email(c, "a@b.test", "1234", kLanguage)); }},
    {"set_password", [](ApiClient& c) { return error_of(client::set_password(c, "pw", kLanguage)); }},
    {"change_password", [](ApiClient& c) { return error_of(client::change_password(c, "old", "new", kLanguage)); }},
};

TEST_F(Account, UserOperationsWithoutASignedInUserSendNothing) {
    anonymous_session();
    auto client = make_client();
    for (const auto& [name, operation] : kUserOperations) {
        SCOPED_TRACE(name);
        EXPECT_EQ(operation(*client), client_error("user_token_required"));
    }
    EXPECT_THAT(service.requests(), ::testing::IsEmpty());
}

TEST_F(Account, AnEmailCodeBodyStartsWithTheClientInfoAndEndsWithTheOwnKeys) {
    auto client = make_client();
    ASSERT_TRUE(client::send_email_code(*client, "a@b.test", "bind", kLanguage));
    ASSERT_TRUE(client::send_email_code(*client, " a@b.test ", "", kLanguage));
    const auto requests = service.requests_to("/auth/email-code/send");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_THAT(requests[0].body, StartsWith(R"({"installId":")"));
    EXPECT_THAT(requests[0].body, HasSubstr(R"("language":"en-US","email")"));
    EXPECT_THAT(requests[0].body, EndsWith(R"(,"email":"a@b.test","purpose":"bind"})"));
    EXPECT_THAT(requests[1].body, EndsWith(R"(,"email":" a@b.test ","purpose":""})"));
    EXPECT_FALSE(requests[0].header("Authorization"));
}

TEST_F(Account, OnlyTheEmailCodeAnswerIsChecked) {
    struct Case {
        std::string body;
        bool code_ok;
        std::string error_text;
    };
    const Case cases[] = {
        {"{}", true, ""},
        {R"({"codeId":null})", true, ""},
        {R"({"codeId":"c-1","retryAfter":60})", true, ""},
        {"", false, ""},
        {R"("sent")", false, "struct EmailCodeResponse"},
        {R"({"codeId":5})", false, ""},
    };
    user_session();
    auto client = make_client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        for (const char* path :
             {"/auth/email-code/send", "/auth/password-reset/request", "/auth/password-reset/confirm"}) {
            service.script("POST", path, {.body = c.body});
        }
        const auto sent = client::send_email_code(*client, "a@b.test", "login", kLanguage);
        EXPECT_EQ(sent.has_value(), c.code_ok);
        if (!c.code_ok) {
            EXPECT_EQ(sent.error().code, "invalid_response");
            EXPECT_THAT(sent.error().message.value_or(""), HasSubstr(c.error_text));
        }
        EXPECT_TRUE(client::request_password_reset(*client, "a@b.test", kLanguage));
        EXPECT_TRUE(client::confirm_password_reset(*client, "reset-1", "pw", kLanguage));
    }
}

TEST_F(Account, AResetConfirmationGoesWithoutTheUserAndLeavesThemSignedIn) {
    user_session();
    auto client = make_client();
    ASSERT_TRUE(client::confirm_password_reset(*client, "reset-1", "n\"ew", kLanguage));
    const auto requests = service.requests_to("/auth/password-reset/confirm");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].header("Authorization"));
    EXPECT_EQ(requests[0].body, R"({"token":"reset-1","newPassword":"n\"ew"})");
    EXPECT_EQ(user_slot(*client), user);
    EXPECT_EQ(stored(session::kUserKey), user);
}

TEST_F(Account, SettingAPasswordSendsOnlyItThenAsksWhoTheUserIsNow) {
    user_session();
    auto client = make_client();
    const auto identity = client::set_password(*client, "s3cret", kLanguage);
    ASSERT_TRUE(identity) << to_string(identity.error());
    ASSERT_TRUE(identity->user);
    EXPECT_TRUE(identity->user->has_password);
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method + " " + requests[0].path, "POST /auth/password/set");
    EXPECT_EQ(requests[0].body, R"({"newPassword":"s3cret"})");
    EXPECT_EQ(requests[0].header("Authorization"), "Token u-token");
    EXPECT_EQ(requests[1].method + " " + requests[1].path, "GET /auth/me");
}

TEST_F(Account, BindingAnEmailReportsTheAccountAsItIsNow) {
    user_session();
    service.set_email_code("ann@new.test", "4711");
    auto client = make_client();
    const auto identity = client::bind_email(*client, "ann@new.test", "4711", kLanguage);
    ASSERT_TRUE(identity) << to_string(identity.error());
    EXPECT_EQ(identity->user->email, "ann@new.test");
    const auto bind = service.requests_to("/auth/bind-email");
    ASSERT_EQ(bind.size(), 1u);
    EXPECT_THAT(bind[0].body, StartsWith(R"({"installId":")"));
    EXPECT_THAT(bind[0].body, EndsWith(R"(,"email":"ann@new.test","code":"4711"})"));

    const auto wrong = client::bind_email(*client, "ann@new.test", "0000", kLanguage);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().code, "invalid_code");
    EXPECT_EQ(user_slot(*client), user) << "a refusal of the change keeps the session";
}

TEST_F(Account, ABindingWhoseFollowUpFailsReportsThatAndKeepsTheUser) {
    user_session();
    service.set_email_code("ann@new.test", "4711");
    AgentSettings agent = agent_settings(ApiConfig::defaults());
    agent.request_timeout = std::chrono::milliseconds(500);
    auto client = make_client(agent);
    service.script("GET", "/auth/me", {.stall = CloudAnswer::Stall::before_head});
    const auto identity = client::bind_email(*client, "ann@new.test", "4711", kLanguage);
    ASSERT_FALSE(identity);
    EXPECT_EQ(identity.error().code, "network_error");
    EXPECT_EQ(user_slot(*client), user);
}

TEST_F(Account, AChangedPasswordsSessionCarriesTheNextRequests) {
    anonymous_session();
    user_session("old");
    auto client = make_client();
    const auto identity = client::change_password(*client, "old", "new", kLanguage);
    ASSERT_TRUE(identity) << to_string(identity.error());
    EXPECT_EQ(identity->identity_type, IdentityType::user);
    EXPECT_FALSE(identity->merge_status) << "the answer's merge status is not passed on";
    ASSERT_TRUE(identity->subject_id);
    const auto slot = user_slot(*client);
    ASSERT_TRUE(slot);
    EXPECT_THAT(slot->token, StartsWith("changed-token-"));
    EXPECT_EQ(stored(session::kUserKey), slot);
    EXPECT_EQ(stored(session::kAnonymousKey), anonymous);
    EXPECT_EQ(identity->subject_id, slot->sub_id);

    // A signature-bound request: the service checks it against the new signing secret.
    ASSERT_TRUE(client::send_request(*client, "GET", "/profiles/p1/runtime-config", {}, AuthMode::User, &*slot, false,
                                     kLanguage));
    const auto last = service.requests().back();
    EXPECT_EQ(last.header("Authorization"), "Token " + slot->token);
    EXPECT_TRUE(last.is_signed());
}

TEST_F(Account, AChangeRefusedForTheSessionSignsTheUserOut) {
    struct Case {
        unsigned status;
        std::string code;
        bool signed_out;
    };
    const Case cases[] = {
        {401, "wrong_password", true},  {400, "invalid_token", true}, {403, "desktop_session_replaced", true},
        {400, "wrong_password", false}, {500, "server_error", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code + " " + std::to_string(c.status));
        keyring.preload(session::kUserKey, stored_form(user));
        service.add_user_session("u-token", "u-secret", "ann");
        auto client = make_client();
        service.script("POST", "/auth/password/change",
                       {.status = c.status, .body = R"({"error":{"code":")" + c.code + R"("}})"});
        const auto result = client::change_password(*client, "old", "new", kLanguage);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, c.code);
        EXPECT_EQ(user_slot(*client).has_value(), !c.signed_out);
        EXPECT_EQ(stored(session::kUserKey).has_value(), !c.signed_out);
    }
}

TEST_F(Account, AnUndecodableChangeAnswerKeepsTheOldSession) {
    user_session("old");
    auto client = make_client();
    service.script("POST", "/auth/password/change", {.body = R"({"token":"t","sessionId":"s","user":{"id":1}})"});
    const auto result = client::change_password(*client, "old", "new", kLanguage);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "invalid_response");
    EXPECT_THAT(result.error().message.value_or(""), HasSubstr("signingSecret"));
    EXPECT_EQ(user_slot(*client), user);
    EXPECT_EQ(stored(session::kUserKey), user);
}

TEST_F(Account, AddedSignatureTemplatesSignOnlyTheUserOperations) {
    user_session();
    service.set_bootstrap(R"({"api":{},"security":{"requestSignatureRequiredFor":)"
                          R"(["/auth/password/set","/auth/email-code/send"]}})");
    auto client = make_client();
    ASSERT_TRUE(client::bootstrap(*client, kLanguage));
    ASSERT_TRUE(client::set_password(*client, "pw", kLanguage));
    ASSERT_TRUE(client::send_email_code(*client, "a@b.test", "login", kLanguage));
    EXPECT_TRUE(service.requests_to("/auth/password/set").at(0).is_signed());
    EXPECT_FALSE(service.requests_to("/auth/email-code/send").at(0).is_signed());
}

}  // namespace
}  // namespace vokta::core::api
