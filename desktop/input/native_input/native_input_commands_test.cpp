#include "desktop/input/native_input/native_input_commands.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/base/commands/dispatcher.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/input/native_input/native_input.hpp"
#include "desktop/input/native_input/simulated_desktop.hpp"
#include "desktop/runtime_engine/engine_bridge/native_target.hpp"

namespace vokta::native_input {
namespace {

using Answer = std::pair<bool, std::string>;

class NativeInputCommands : public ::testing::Test {
protected:
    NativeInputCommands() {
        desktop->add_window(7, {{{0, 0}, 100, 100}, 96});
        desktop->set_foreground(7);
    }

    void manage() {
        native = std::make_shared<native_input::NativeInput>(
            target,
            [this](platform::RawInputSink&) -> platform::Result<std::shared_ptr<platform::InputDesktop>> {
                return desktop;
            },
            [] { return std::optional<platform::WindowId>(7); });
        app.state().manage(native);
    }

    Answer call(std::string name, std::string_view args = "{}") {
        auto recorded = commands::testing::recorded_call(std::move(name), *json::parse(args));
        EXPECT_TRUE(commands::dispatch(native_input_command_entries(), app, std::move(recorded.call)));
        return recorded.answer->value_or(Answer{false, "no answer"});
    }

    json::Value status() {
        const auto [ok, text] = call("runtime_input_status");
        EXPECT_TRUE(ok) << text;
        return *json::parse(text);
    }

    commands::testing::FakeApp app;
    runtime_engine::engine_bridge::NativeTarget target;
    std::shared_ptr<native_input::testing::SimulatedDesktop> desktop =
        std::make_shared<native_input::testing::SimulatedDesktop>();
    std::shared_ptr<native_input::NativeInput> native;
};

TEST_F(NativeInputCommands, NeedTheNativeInputState) {
    for (const auto* name : {"runtime_input_status", "runtime_engine_request_capture", "runtime_set_raw_input_overlay",
                             "runtime_set_raw_input_coalesce"}) {
        const auto [ok, text] = call(name, R"({"enabled":true,"accept":true})");
        EXPECT_FALSE(ok) << name;
        EXPECT_NE(text.find("state not managed for field `native_input`"), std::string::npos) << text;
    }
}

TEST_F(NativeInputCommands, StatusBeforeAnyStart) {
    manage();
    const auto s = status();
    EXPECT_EQ(s["running"], false);
    EXPECT_EQ(s["workerGen"], 0);
    EXPECT_TRUE(s["session"].is_null());
    EXPECT_TRUE(s["mode"].is_null());
    EXPECT_EQ(s["requestedRevision"], 0);
    EXPECT_EQ(s["captureOverlay"], true);
    EXPECT_EQ(s["acceptCoalesced"], false);
    EXPECT_EQ(s["lastError"], "");
    EXPECT_EQ(s.size(), 18u);
}

TEST_F(NativeInputCommands, CaptureRequestNeedsARunningWorker) {
    manage();
    EXPECT_EQ(call("runtime_engine_request_capture"), (Answer{false, R"("native_input_not_running")"}));
    ASSERT_TRUE(native->start());
    EXPECT_EQ(call("runtime_engine_request_capture"), (Answer{true, "null"}));
    const auto s = status();
    EXPECT_EQ(s["running"], true);
    EXPECT_EQ(s["workerGen"], 1);
    EXPECT_EQ(s["wanted"], true);
}

TEST_F(NativeInputCommands, PreferencesAreStoredWithoutAWorker) {
    manage();
    EXPECT_EQ(call("runtime_set_raw_input_overlay", R"({"enabled":false})"), (Answer{true, "null"}));
    EXPECT_EQ(call("runtime_set_raw_input_coalesce", R"({"accept":true})"), (Answer{true, "null"}));
    const auto s = status();
    EXPECT_EQ(s["captureOverlay"], false);
    EXPECT_EQ(s["acceptCoalesced"], true);
    const auto [ok, text] = call("runtime_set_raw_input_overlay", R"({"enabled":"no"})");
    EXPECT_FALSE(ok);
    EXPECT_EQ(text,
              "\"invalid args `enabled` for command `runtime_set_raw_input_overlay`: invalid type: string "
              "\\\"no\\\", expected a boolean\"");
    EXPECT_EQ(call("runtime_set_raw_input_coalesce", "{}"),
              (Answer{false, R"("command runtime_set_raw_input_coalesce missing required key accept")"}));
}

}  // namespace
}  // namespace vokta::native_input
