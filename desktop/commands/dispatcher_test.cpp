#include "desktop/commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "desktop/commands/testing/fake_app.hpp"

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
    {"test_set_orientation", CommandKind::Synchronous, &set_orientation},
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
              (Answer{false, "\"command test_set_orientation expected a value for key orientation but "
                             "the IPC call used a bytes payload\""}));
    EXPECT_EQ(call("test_set_orientation", payload(R"({"orientation":3})")),
              (Answer{false, "\"invalid args `orientation` for command `test_set_orientation`: "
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
    EXPECT_TRUE(dispatch(kTestEntries, app,
                         {"test_slow_async", payload(R"({"orientation":5})"), "main", reply}));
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
