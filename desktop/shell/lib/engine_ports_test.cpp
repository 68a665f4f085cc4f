#include "desktop/shell/lib/engine_ports.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/log/testing.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/input/native_input/native_input.hpp"
#include "desktop/input/native_input/simulated_desktop.hpp"
#include "desktop/runtime_engine/engine_bridge/native_target.hpp"
#include "desktop/shell/lib/command_registry.hpp"

namespace vokta::lib {
namespace {

using namespace std::chrono_literals;

class EnginePorts : public ::testing::Test {
protected:
    EnginePorts() {
        desktop->add_window(7, {{{0, 0}, 100, 100}, 96});
        desktop->set_foreground(7);
    }

    std::pair<bool, std::string> call(std::string name, std::string_view args = "{}") {
        auto recorded = commands::testing::recorded_call(std::move(name), *json::parse(args));
        EXPECT_TRUE(dispatch_command(app, std::move(recorded.call)));
        return recorded.answer->value_or(std::pair{false, std::string("no answer")});
    }

    void manage_native_input(std::optional<platform::WindowId> mapping_window) {
        // The engine attaches to the process's target, as the program's own worker reads it.
        app.state().manage(std::make_shared<native_input::NativeInput>(
            runtime_engine::engine_bridge::native_target(),
            [this](platform::RawInputSink&) -> platform::Result<std::shared_ptr<platform::InputDesktop>> {
                return desktop;
            },
            [mapping_window] { return mapping_window; }));
    }

    commands::testing::FakeApp app;
    std::shared_ptr<native_input::testing::SimulatedDesktop> desktop =
        std::make_shared<native_input::testing::SimulatedDesktop>();
};

TEST_F(EnginePorts, NativeStartRunsTheWorkerAndTheEngineAttachesToIt) {
    manage_native_input(7);
    manage_engine_bridge(app);
    log::testing::CapturedLog log;
    ASSERT_EQ(call("runtime_engine_start"), (std::pair{true, std::string("null")}));
    ASSERT_TRUE(log.wait_for("runtime engine thread up (native)", 30s));
    const auto status = json::parse(call("runtime_input_status").second);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->at("running"), true);
    EXPECT_EQ(status->at("session"), 0U);

    stop_engine_at_exit(app.state());
    const auto after = json::parse(call("runtime_input_status").second);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->at("session").is_null());
}

TEST_F(EnginePorts, WorkerRefusalIsTheStartsAnswer) {
    manage_native_input(std::nullopt);
    manage_engine_bridge(app);
    const auto [ok, text] = call("runtime_engine_start");
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, R"("mapping_window_not_open")");
    EXPECT_EQ(call("runtime_engine_set_trails", R"({"enabled":true})"),
              (std::pair{false, std::string(R"("engine_not_running")")}));
}

}  // namespace
}  // namespace vokta::lib
