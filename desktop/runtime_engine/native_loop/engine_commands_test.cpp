#include "desktop/runtime_engine/native_loop/engine_commands.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/log/testing.hpp"
#include "desktop/base/commands/dispatcher.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/runtime_engine/native_loop/testing/bridge_rig.hpp"

namespace vokta::runtime_engine::native_loop {
namespace {

using runtime_engine::native_loop::EngineBridgeState;
using runtime_engine::native_loop::Running;
using runtime_engine::native_loop::testing::BridgeRig;

struct Reply {
    bool ok = false;
    std::string text;
    friend bool operator==(const Reply&, const Reply&) = default;
};

std::ostream& operator<<(std::ostream& out, const Reply& answer) {
    return out << (answer.ok ? "ok " : "refused ") << answer.text;
}

const Reply ok_null{true, "null"};

Reply refused(std::string_view code) { return {false, json::to_string(json::Value(std::string(code)))}; }

constexpr std::string_view valid_payload = R"({"payload":{"config":{"scenes":[]}}})";

class EngineCommands : public ::testing::Test {
protected:
    EngineCommands() {
        bridge = std::make_shared<EngineBridgeState>(rig.services());
        app.state().manage(bridge);
    }
    // Held engine threads run (and end) before the bridge joins them.
    ~EngineCommands() override { rig.release(); }

    Reply call(std::string name, std::string_view args = "{}") {
        auto recorded = commands::testing::recorded_call(std::move(name), *json::parse(args));
        EXPECT_TRUE(commands::dispatch(engine_command_entries(), app, std::move(recorded.call)));
        const auto answer = recorded.answer->value_or(std::pair{false, std::string("no answer")});
        return {answer.first, answer.second};
    }

    BridgeRig rig;
    commands::testing::FakeApp app;
    std::shared_ptr<EngineBridgeState> bridge;
};

TEST_F(EngineCommands, StartAndStopFollowTheEngineState) {
    struct Step {
        const char* command;
        const char* args;
        Reply answer;
        Running running;
        std::optional<std::uint64_t> session;
    };
    // Native engines take session numbers from 0, one per start from the stopped state.
    const Step steps[] = {
        {"runtime_engine_start", "{}", ok_null, Running::native, 0},
        {"runtime_engine_finger_drops", "{}", {true, "0"}, Running::native, 0},
        {"runtime_engine_start", R"({"inputPath":"native"})", ok_null, Running::native, 0},
        {"runtime_engine_start", R"({"inputPath":"legacy_webview"})", refused("engine_input_path_mismatch"),
         Running::native, 0},
        {"runtime_engine_start", R"({"inputPath":"Native"})", refused("engine_bad_input_path: Native"), Running::native,
         0},
        {"runtime_engine_stop", "{}", ok_null, Running::stopped, std::nullopt},
        {"runtime_engine_set_trails", R"({"enabled":true})", refused("engine_not_running"), Running::stopped,
         std::nullopt},
        {"runtime_engine_stop", "{}", ok_null, Running::stopped, std::nullopt},
        {"runtime_engine_start", R"({"inputPath":null})", ok_null, Running::native, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.command) + " " + step.args);
        EXPECT_EQ(call(step.command, step.args), step.answer);
        EXPECT_EQ(bridge->running(), step.running);
        EXPECT_EQ(bridge->native_session(), step.session);
    }
    EXPECT_EQ(rig.spawns, 2);
}

// Every delivering command, per engine state: the path check first, then the engine's answer.
struct RefusalRow {
    const char* command;
    const char* args;
    Reply stopped;
    Reply native;
    Reply webview;
};

TEST_F(EngineCommands, RefusalCodesPerEngineState) {
    const Reply not_running = refused("engine_not_running");
    const Reply native_path = refused("engine_native_input_path");
    const Reply legacy_path = refused("engine_legacy_input_path");
    const RefusalRow rows[] = {
        {"runtime_engine_key", R"({"keyName":"KeyA","source":"keyboard","down":true})", not_running, native_path,
         ok_null},
        {"runtime_engine_key", R"({"keyName":"KeyA","source":"Mouse","down":true})",
         refused("engine_bad_source: Mouse"), refused("engine_bad_source: Mouse"), refused("engine_bad_source: Mouse")},
        {"runtime_engine_wheel", R"({"deltaY":-120})", not_running, native_path, ok_null},
        {"runtime_engine_cursor_pos", R"({"x":10,"y":20.5})", not_running, native_path, ok_null},
        {"runtime_engine_cursor_tap", R"({"kind":"up","x":0,"y":0})", not_running, native_path, ok_null},
        {"runtime_engine_cursor_tap", R"({"kind":"press","x":0,"y":0})", refused("engine_bad_tap_kind: press"),
         refused("engine_bad_tap_kind: press"), refused("engine_bad_tap_kind: press")},
        {"runtime_engine_release", R"({"scope":"contacts_repress"})", not_running, native_path, ok_null},
        {"runtime_engine_release", R"({"scope":"All"})", refused("engine_bad_release_scope: All"),
         refused("engine_bad_release_scope: All"), refused("engine_bad_release_scope: All")},
        {"runtime_engine_set_orientation", R"({"orientation":"landscapeLeft"})", not_running, native_path, ok_null},
        {"runtime_engine_set_orientation", R"({"orientation":"upsideDown"})",
         refused("engine_bad_orientation: upsideDown"), refused("engine_bad_orientation: upsideDown"),
         refused("engine_bad_orientation: upsideDown")},
        {"runtime_engine_set_transform", R"({})", not_running, native_path, ok_null},
        {"runtime_engine_set_pointer", R"({"x":5,"y":null,"mirror":true})", not_running, native_path, ok_null},
        {"runtime_engine_set_trails", R"({"enabled":true})", not_running, ok_null, ok_null},
        {"runtime_engine_load", valid_payload.data(), not_running, ok_null, ok_null},
        {"runtime_engine_set_display", R"({"forcedOrientation":null})", not_running, ok_null, legacy_path},
        {"runtime_engine_set_display", R"({"matrix":[1,0,0,1,0,0],"forcedOrientation":"Portrait"})",
         refused("engine_bad_orientation: Portrait"), refused("engine_bad_orientation: Portrait"),
         refused("engine_bad_orientation: Portrait")},
        {"runtime_engine_apply_rotation", R"({"surfaceRotation":90,"width":1080,"height":2400})", not_running, ok_null,
         legacy_path},
        {"runtime_engine_set_display_output", R"({"allowed":false})", not_running, ok_null, legacy_path},
        {"runtime_engine_set_frame", R"({"rect":{"x":0,"y":0,"width":10,"height":10},"dpr":1,"width":10,"height":10})",
         not_running, ok_null, legacy_path},
        {"runtime_engine_release_topology", R"({"reason":"unplugged"})", not_running, ok_null, legacy_path},
        {"runtime_engine_trace_event", R"({"kind":"probe","fields":{"a":1}})", ok_null, ok_null, ok_null},
        {"runtime_engine_set_io_log", R"({"enabled":false})", ok_null, ok_null, ok_null},
    };
    const std::pair<const char*, const char*> states[] = {{"stopped", nullptr},
                                                          {"native", R"({"inputPath":"native"})"},
                                                          {"webview", R"({"inputPath":"legacy_webview"})"}};
    for (std::size_t column = 0; column < std::size(states); ++column) {
        ASSERT_EQ(call("runtime_engine_stop"), ok_null);
        if (states[column].second != nullptr) {
            ASSERT_EQ(call("runtime_engine_start", states[column].second), ok_null);
        }
        for (const RefusalRow& row : rows) {
            SCOPED_TRACE(std::string(states[column].first) + ": " + row.command + " " + row.args);
            const Reply* expected[] = {&row.stopped, &row.native, &row.webview};
            EXPECT_EQ(call(row.command, row.args), *expected[column]);
        }
    }
}

TEST_F(EngineCommands, QueueFullAfter1024UndrainedRecords) {
    // The engine thread waits before it starts, so nothing is drained.
    rig.spawn_mode = BridgeRig::SpawnMode::hold;
    ASSERT_EQ(call("runtime_engine_start"), ok_null);
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(call("runtime_engine_set_trails", R"({"enabled":true})"), ok_null) << i;
    }
    EXPECT_EQ(call("runtime_engine_set_trails", R"({"enabled":false})"), refused("engine_queue_full"));
    EXPECT_EQ(call("runtime_engine_load", valid_payload), refused("engine_queue_full"));
    // The I/O-log switch is stored although its notice no longer fits.
    EXPECT_EQ(call("runtime_engine_set_io_log", R"({"enabled":true})"), ok_null);
    EXPECT_TRUE(bridge->io_log_on());
}

TEST_F(EngineCommands, MalformedArgumentsAreRefusedBeforeTheEngine) {
    struct Row {
        const char* command;
        const char* args;
        const char* prefix;
    };
    const Row rows[] = {
        {"runtime_engine_set_frame", R"({"rect":[0,0,100],"dpr":1,"width":1,"height":1})",
         "invalid args `rect` for command `runtime_engine_set_frame`: "},
        {"runtime_engine_set_orientation", R"({"orientation":3})",
         "invalid args `orientation` for command `runtime_engine_set_orientation`: "},
        {"runtime_engine_set_transform", R"({"matrix":[1,2,3,4,5]})",
         "invalid args `matrix` for command `runtime_engine_set_transform`: invalid length 5"},
        {"runtime_engine_key", R"({"source":"keyboard","down":true})",
         "command runtime_engine_key missing required key keyName"},
        {"runtime_engine_load", R"({"payload":{"config":7}})", "engine_bad_payload: "},
    };
    ASSERT_EQ(call("runtime_engine_start", R"({"inputPath":"legacy_webview"})"), ok_null);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        const Reply answer = call(row.command, row.args);
        EXPECT_FALSE(answer.ok);
        const auto text = json::parse(answer.text);
        ASSERT_TRUE(text && text->is_string()) << answer.text;
        EXPECT_TRUE(text->get<std::string>().starts_with(row.prefix)) << answer.text;
    }
}

TEST_F(EngineCommands, AProfileOver4MiBIsRefusedBeforeItIsRead) {
    constexpr std::size_t kLimit = 4 * 1024 * 1024;
    const std::string size_refusal = "bytes is over the 4194304-byte limit";
    // {"config":{"scenes":[]},"pad":"..."} as compact text of exactly `bytes`.
    const auto payload_of = [](std::size_t bytes) {
        const std::string frame = R"({"config":{"scenes":[]},"pad":""})";
        return R"({"payload":{"config":{"scenes":[]},"pad":")" + std::string(bytes - frame.size(), 'x') + "\"}}";
    };
    for (const char* start : {static_cast<const char*>(nullptr), R"({"inputPath":"legacy_webview"})"}) {
        SCOPED_TRACE(start != nullptr ? start : "stopped");
        ASSERT_EQ(call("runtime_engine_stop"), ok_null);
        if (start != nullptr) {
            ASSERT_EQ(call("runtime_engine_start", start), ok_null);
        }
        const Reply over = call("runtime_engine_load", payload_of(kLimit + 1));
        EXPECT_EQ(over, refused("engine_bad_payload: payload of 4194305 " + size_refusal));
        const Reply at_limit = call("runtime_engine_load", payload_of(kLimit));
        EXPECT_EQ(at_limit.text.find(size_refusal), std::string::npos) << at_limit.text.substr(0, 200);
    }
}

TEST_F(EngineCommands, ARefusedProfileIsLoggedByItsCodeWithoutTheProfileText) {
    ASSERT_EQ(call("runtime_engine_start", R"({"inputPath":"legacy_webview"})"), ok_null);
    log::testing::CapturedLog log;
    // The decoder's message quotes the value it refused; that text is the user's profile.
    const Reply answer = call("runtime_engine_load", R"({"payload":{"config":{"scenes":"Zyx private scene"}}})");
    ASSERT_FALSE(answer.ok);
    ASSERT_NE(answer.text.find("Zyx private scene"), std::string::npos) << answer.text;
    const auto logged = log.find_all("command failed");
    ASSERT_EQ(logged.size(), 1U) << log::testing::describe(log.events());
    EXPECT_EQ(logged[0].level, log::Level::Warn);
    EXPECT_EQ(logged[0].field("command"), "runtime_engine_load");
    EXPECT_EQ(logged[0].field("code"), "engine_bad_payload");
    EXPECT_EQ(log::testing::describe(log.events()).find("Zyx"), std::string::npos)
        << log::testing::describe(log.events());

    log.clear();
    EXPECT_EQ(call("runtime_engine_load", valid_payload), ok_null);
    EXPECT_TRUE(log.find_all("command failed").empty()) << log::testing::describe(log.events());
}

TEST_F(EngineCommands, TraceEventIsLoggedAndNeverRefusedWhileStopped) {
    for (const bool io_log : {false, true}) {
        log::testing::CapturedLog log;
        ASSERT_EQ(call("runtime_engine_set_io_log", io_log ? R"({"enabled":true})" : R"({"enabled":false})"), ok_null);
        EXPECT_EQ(call("runtime_engine_trace_event", R"({"kind":"probe","fields":[1,2]})"), ok_null);
        const auto line = log.find("runtime diagnostic");
        ASSERT_TRUE(line);
        EXPECT_EQ(line->target, "vokta::runtime_diag");
        EXPECT_EQ(line->field("event_kind"), "probe");
        EXPECT_EQ(line->field("fields"), "[1,2]");
    }
}

TEST_F(EngineCommands, BadKeySourceWarnsOnce) {
    ASSERT_EQ(call("runtime_engine_start", R"({"inputPath":"legacy_webview"})"), ok_null);
    log::testing::CapturedLog log;
    EXPECT_EQ(call("runtime_engine_key", R"({"keyName":"KeyA","source":"Mouse","down":false})"),
              refused("engine_bad_source: Mouse"));
    const auto warnings = log.find_all("bad engine input source");
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].level, log::Level::Warn);
    EXPECT_EQ(warnings[0].field("source"), "Mouse");
}

TEST_F(EngineCommands, ExitLeavesNoEngineThreadBehind) {
    struct Row {
        const char* start;  // null: nothing runs
        std::size_t native_downs;
    };
    const Row rows[] = {{nullptr, 0}, {R"({"inputPath":"native"})", 1}, {R"({"inputPath":"legacy_webview"})", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.start != nullptr ? row.start : "nothing");
        log::testing::CapturedLog log;
        if (row.start != nullptr) {
            ASSERT_EQ(call("runtime_engine_start", row.start), ok_null);
        }
        // The exit sequence's engine steps.
        bridge->cancel_motion();
        bridge->stop();
        EXPECT_EQ(bridge->running(), Running::stopped);
        // The native thread was joined by the time the step returned.
        EXPECT_EQ(log.find_all("runtime engine thread down (native)").size(), row.native_downs);
        EXPECT_EQ(call("runtime_engine_set_trails", R"({"enabled":true})"), refused("engine_not_running"));
    }
}

TEST(EngineCommandsState, NeedTheBridgeState) {
    commands::testing::FakeApp app;
    auto recorded = commands::testing::recorded_call("runtime_engine_start", json::Value::object());
    ASSERT_TRUE(commands::dispatch(engine_command_entries(), app, std::move(recorded.call)));
    ASSERT_TRUE(recorded.answer->has_value());
    EXPECT_NE(recorded.answer->get()->second.find("state not managed for field `bridge`"), std::string::npos);
}

}  // namespace
}  // namespace vokta::runtime_engine::native_loop
