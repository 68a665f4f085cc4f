#include "desktop/base/commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/log/testing.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"

namespace vokta::commands {
namespace {

using Answer = std::pair<bool, std::string>;

using testing::FakeApp;
using testing::recorded_call;

struct Marker {};

CommandOutcome set_orientation(const CommandContext& context) {
    auto orientation = json_arg<std::string>(context, "orientation");
    if (!orientation) {
        return std::unexpected(orientation.error());
    }
    return json::Value("set:" + *orientation);
}

CommandOutcome needs_state(const CommandContext& context) {
    auto marker = state_arg<Marker>(context, "state");
    if (!marker) {
        return std::unexpected(marker.error());
    }
    return json::Value(nullptr);
}

CommandOutcome unwritable(const CommandContext&) { return json::Value(std::string("\xff\xfe")); }

CommandOutcome own_error(const CommandContext&) { return std::unexpected(json::Value{{"kind", "busy"}}); }

// Answers the call's "error" member as its error, or null when it has none.
CommandOutcome error_from_args(const CommandContext& context) {
    const json::Value& args = *context.call.payload.json();
    if (!args.contains("error")) {
        return json::Value(nullptr);
    }
    return std::unexpected(args.at("error"));
}

std::promise<void>* async_gate = nullptr;
std::thread::id async_thread;

CommandOutcome slow_async(const CommandContext& context) {
    async_thread = std::this_thread::get_id();
    async_gate->get_future().wait();
    return set_orientation(context);
}

constexpr CommandEntry kTestEntries[] = {
    {"test_needs_state", CommandKind::Synchronous, &needs_state},
    {"test_own_error", CommandKind::Synchronous, &own_error},
    {"test_quiet_outcome", CommandKind::Synchronous, &error_from_args},
    {"test_set_orientation", CommandKind::Synchronous, &set_orientation},
    {"test_shown_outcome", CommandKind::Synchronous, &error_from_args, FailureShown::ToUser},
    {"test_shown_unwritable", CommandKind::Synchronous, &unwritable, FailureShown::ToUser},
    {"test_slow_async", CommandKind::Asynchronous, &slow_async},
    {"test_unwritable", CommandKind::Synchronous, &unwritable},
};

json::Value payload(std::string_view text) { return *json::parse(text); }

class Dispatcher : public ::testing::Test {
protected:
    // Answers a synchronous call of the test table; the answer must come inside the call.
    std::pair<bool, std::string> call(std::string name, platform::window_shell::Payload body) {
        auto recorded = recorded_call(std::move(name), std::move(body));
        EXPECT_TRUE(dispatch(kTestEntries, app, std::move(recorded.call)));
        EXPECT_TRUE(recorded.answer->has_value());
        return recorded.answer->value_or(std::pair{false, std::string("no answer")});
    }
    FakeApp app;
};

TEST_F(Dispatcher, DecodesArgumentsByKeyAndAnswersWithTheFixedTexts) {
    EXPECT_EQ(call("test_set_orientation", payload(R"({"orientation":"landscape","extra":1})")),
              (Answer{true, R"("set:landscape")"}));
    EXPECT_EQ(call("test_set_orientation", payload("{}")),
              (Answer{false, R"("command test_set_orientation missing required key orientation")"}));
    EXPECT_EQ(call("test_set_orientation", payload("[1]")),
              (Answer{false, R"("command test_set_orientation missing required key orientation")"}));
    EXPECT_EQ(call("test_set_orientation", platform::window_shell::BytesPayload{1, 2}),
              (Answer{false,
                      "\"command test_set_orientation expected a value for key orientation but "
                      "the IPC call used a bytes payload\""}));
    EXPECT_EQ(call("test_set_orientation", payload(R"({"orientation":3})")),
              (Answer{false,
                      "\"invalid args `orientation` for command `test_set_orientation`: "
                      "invalid type: integer `3`, expected a string\""}));
    EXPECT_EQ(call("test_own_error", payload("{}")), (Answer{false, R"({"kind":"busy"})"}));
    EXPECT_EQ(call("test_unwritable", payload("{}")).second.rfind("\"JSON error: ", 0), 0u);
}

TEST_F(Dispatcher, AStateIsFoundOnlyOnceItIsManaged) {
    EXPECT_EQ(call("test_needs_state", payload("{}")).second,
              "\"state not managed for field `state` on command `test_needs_state`. You must call "
              "`.manage()` before using this command\"");
    app.state().manage(std::make_shared<Marker>());
    EXPECT_EQ(call("test_needs_state", payload("{}")), (std::pair<bool, std::string>{true, "null"}));
}

TEST_F(Dispatcher, AFailureShownToTheUserIsLoggedOnceByItsCodeAlone) {
    struct Row {
        const char* name;
        const char* command;
        const char* args;
        bool answers_ok;
        std::optional<std::string> code;  // none: nothing logged
    };
    // "hunter2" stands for input a failure text may quote; it must never reach the log.
    const Row rows[] = {
        {"shown success", "test_shown_outcome", "{}", true, std::nullopt},
        {"quiet failure", "test_quiet_outcome", R"({"error":"engine_bad_payload: hunter2"})", false, std::nullopt},
        {"text with a colon", "test_shown_outcome",
         R"({"error":"engine_bad_payload: invalid type: string \"hunter2\", expected a sequence"})", false,
         "engine_bad_payload"},
        {"bare code", "test_shown_outcome", R"({"error":"session_already_running"})", false, "session_already_running"},
        {"object with a code", "test_shown_outcome", R"({"error":{"code":"network_error","message":"hunter2"}})", false,
         "network_error"},
        {"object with a kind", "test_shown_outcome", R"({"error":{"kind":"busy","detail":"hunter2"}})", false, "busy"},
        {"neither text nor code", "test_shown_outcome", R"({"error":{"detail":"hunter2"}})", false,
         "unrecognised error"},
        {"unwritable result", "test_shown_unwritable", "{}", false, "JSON error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log::testing::CapturedLog log;
        const auto [ok, text] = call(row.command, payload(row.args));
        EXPECT_EQ(ok, row.answers_ok) << text;
        const auto logged = log.find_all("command failed");
        if (!row.code) {
            EXPECT_TRUE(logged.empty()) << log::testing::describe(logged);
            continue;
        }
        ASSERT_EQ(logged.size(), 1U) << log::testing::describe(log.events());
        EXPECT_EQ(logged[0].level, log::Level::Warn);
        EXPECT_EQ(logged[0].target, "vokta_lib");
        EXPECT_EQ(logged[0].field("command"), row.command);
        EXPECT_EQ(logged[0].field("code"), *row.code);
        EXPECT_EQ(log::testing::describe(log.events()).find("hunter2"), std::string::npos);
    }
}

TEST_F(Dispatcher, UnknownNamesAreLeftToTheShellUnanswered) {
    for (const std::string& name : std::vector<std::string>{"TEST_OWN_ERROR", "test_own_error ", "test_own_erro", "",
                                                            std::string(37, 'a'), "app_version_"}) {
        auto recorded = recorded_call(name, payload("{}"));
        EXPECT_FALSE(dispatch(kTestEntries, app, std::move(recorded.call))) << name;
        EXPECT_FALSE(recorded.answer->has_value());
    }
}

TEST_F(Dispatcher, AnAsynchronousCallReturnsAtOnceAndAnswersLaterFromItsTask) {
    auto runtime = std::make_shared<AsyncRuntime>(2, 2);
    app.state().manage(runtime);
    std::promise<void> gate;
    async_gate = &gate;
    std::promise<std::pair<bool, std::string>> answered;
    platform::window_shell::CommandReply reply(
        [&](bool ok, std::string text) { answered.set_value({ok, std::move(text)}); });
    EXPECT_TRUE(dispatch(kTestEntries, app, {"test_slow_async", payload(R"({"orientation":5})"), "main", reply}));
    EXPECT_FALSE(reply.answered());  // the body is still waiting for the gate
    gate.set_value();
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto [ok, text] = future.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(text.rfind("\"invalid args `orientation` for command `test_slow_async`", 0), 0u) << text;
    EXPECT_NE(async_thread, std::this_thread::get_id());
    runtime->stop();
}

}  // namespace
}  // namespace vokta::commands
