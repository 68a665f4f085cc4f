// The cloud command frame through the dispatcher: argument refusals, a job that fails, and the
// session event of a replaced sign-in.
#include "desktop/account/session/cloud_call.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "core/api/session.hpp"
#include "core/api/session_state.hpp"
#include "desktop/account/session/cloud_command.hpp"
#include "desktop/account/session/cloud_command_test_support.hpp"

namespace vokta::session {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using vokta::testing::CloudAnswer;

using Outcome = commands::CommandOutcome;

Outcome probe_me(const commands::CommandContext& context) {
    return cloud_command<LanguageArgs>(context, [](core::api::ApiClient& client, LanguageArgs& args) {
        return core::api::client::me(client, args.language);
    });
}

Outcome probe_throw(const commands::CommandContext& context) {
    return cloud_command<LanguageArgs>(context, [](core::api::ApiClient&, LanguageArgs&) -> core::api::ApiResult<int> {
        throw std::runtime_error("the disk caught fire");
    });
}

constexpr auto kProbes = commands::sorted_entries({
    {"probe_cloud_me", commands::CommandKind::Asynchronous, &probe_me},
    {"probe_cloud_throw", commands::CommandKind::Asynchronous, &probe_throw},
});

class CloudFrame : public testing::CloudCommandTest {
protected:
    testing::Answer call(std::string name, std::string_view payload) {
        return CloudCommandTest::call(kProbes, std::move(name), payload);
    }
    // An anonymous session the service knows, so that "/auth/me" goes out.
    void with_anonymous_session() {
        service.add_anonymous_session("a-token", "a-secret", "anon-1");
        keyring.preload(core::api::session::kAnonymousKey,
                        core::api::stored_form(secret("a-token", "a-secret", "anon-1")));
    }
};

TEST_F(CloudFrame, RefusesArgumentsBeforeAnyJobRuns) {
    struct Case {
        const char* payload;
        const char* refusal;
    };
    const Case cases[] = {
        {"{}", "command probe_cloud_me missing required key args"},
        {R"({"language":"en-US"})", "command probe_cloud_me missing required key args"},
        {R"({"args":{}})", "invalid args `args` for command `probe_cloud_me`: missing field `language`"},
        {R"({"args":{"language":null}})", "invalid args `args` for command `probe_cloud_me`: invalid type"},
        {R"({"args":[]})", "invalid args `args` for command `probe_cloud_me`: invalid length 0"},
    };
    for (const Case& c : cases) {
        const auto answer = call("probe_cloud_me", c.payload);
        EXPECT_FALSE(answer.first) << c.payload;
        EXPECT_THAT(answer.second, HasSubstr(c.refusal)) << c.payload;
        EXPECT_TRUE(answer_json(answer).is_string()) << "a text, not an ApiError: " << c.payload;
    }
    EXPECT_THAT(service.requests(), IsEmpty());
    EXPECT_THAT(session_events(), IsEmpty());
}

TEST_F(CloudFrame, DecodesExtraKeysTheArrayFormAndAnEmptyLanguage) {
    with_anonymous_session();
    for (const char* payload :
         {R"({"args":{"language":"en-US","extra":1}})", R"({"args":["zh-CN"]})", R"({"args":{"language":""}})"}) {
        const auto answer = call("probe_cloud_me", payload);
        EXPECT_TRUE(answer.first) << payload << " " << answer.second;
    }
    const auto requests = service.requests_to("/auth/me");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].header("Accept-Language"), "en-US");
    EXPECT_EQ(requests[1].header("Accept-Language"), "zh-CN");
    EXPECT_EQ(requests[2].header("Accept-Language").value_or(""), "");
}

TEST_F(CloudFrame, AJobThatThrowsIsAnInternalErrorWithoutStatusTraceOrDetails) {
    const auto answer = call("probe_cloud_throw", R"({"args":{"language":"en-US"}})");
    ASSERT_FALSE(answer.first);
    const json::Value error = answer_json(answer);
    ASSERT_TRUE(error.is_object()) << answer.second;
    EXPECT_EQ(error.value("code", ""), "internal_error");
    EXPECT_TRUE(error.at("status").is_null());
    EXPECT_TRUE(error.at("traceId").is_null());
    EXPECT_THAT(error.value("developerMessage", ""), HasSubstr("the disk caught fire"));
    EXPECT_FALSE(error.contains("details"));
    EXPECT_THAT(session_events(), IsEmpty());
}

TEST_F(CloudFrame, AReplacedSessionIsToldOnceBeforeItsFailureAndOtherRejectionsAreNot) {
    with_anonymous_session();
    service.script("GET", "/auth/me",
                   {.status = 401, .body = R"({"error":{"code":"desktop_session_replaced","message":"m"}})"});
    const auto replaced = call("probe_cloud_me", R"({"args":{"language":"en-US"}})");
    ASSERT_FALSE(replaced.first);
    EXPECT_EQ(answer_json(replaced).value("code", ""), "desktop_session_replaced");
    EXPECT_EQ(answer_json(replaced).value("status", 0), 401);
    // The event went out before the answer did.
    EXPECT_THAT(session_events(), ElementsAre(R"({"type":"desktopSessionReplaced"})"));

    struct Case {
        CloudAnswer answer;
        const char* code;
    };
    const Case others[] = {
        {{.status = 401}, "not_authenticated"},
        {{.status = 401, .body = R"({"error":{"code":"invalid_token"}})"}, "invalid_token"},
        {{.status = 403, .body = R"({"error":{"code":"Desktop_Session_Replaced"}})"}, "Desktop_Session_Replaced"},
    };
    for (const Case& c : others) {
        service.script("GET", "/auth/me", c.answer);
        const auto answer = call("probe_cloud_me", R"({"args":{"language":"en-US"}})");
        EXPECT_EQ(answer_json(answer).value("code", ""), c.code);
    }
    EXPECT_EQ(session_events().size(), 1u) << "only the exact code tells the windows";
}

TEST_F(CloudFrame, CallsFailingTogetherEachTellTheWindows) {
    with_anonymous_session();
    for (int i = 0; i < 3; ++i) {
        service.script("GET", "/auth/me", {.status = 401, .body = R"({"error":{"code":"desktop_session_replaced"}})"});
    }
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i) {
        callers.emplace_back([this] { (void)call("probe_cloud_me", R"({"args":{"language":"en-US"}})"); });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(session_events().size(), 3u);
}

TEST_F(CloudFrame, AFailedEmissionChangesNothingAndAMissingClientIsTheShellsText) {
    with_anonymous_session();
    (void)client();
    {
        const std::scoped_lock lock(app.mutex_);
        app.fail_emit = true;
    }
    service.script("GET", "/auth/me", {.status = 401, .body = R"({"error":{"code":"desktop_session_replaced"}})"});
    const auto answer = call("probe_cloud_me", R"({"args":{"language":"en-US"}})");
    EXPECT_EQ(answer_json(answer).value("code", ""), "desktop_session_replaced");

    commands::testing::FakeApp bare;
    bare.state().manage(runtime);
    auto recorded = commands::testing::recorded_call("probe_cloud_me", *json::parse(R"({"args":{"language":"x"}})"));
    ASSERT_TRUE(commands::dispatch(kProbes, bare, std::move(recorded.call)));
    ASSERT_TRUE(vokta::testing::eventually([&] { return recorded.answer->has_value(); }));
    EXPECT_THAT(recorded.answer->get()->second, HasSubstr("state not managed for field `state`"));
}

}  // namespace
}  // namespace vokta::session
