#include "desktop/input/input_probe/probe_commands.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/base/commands/async_runtime.hpp"
#include "desktop/base/commands/dispatcher.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/input/input_probe/native_capture_probe.hpp"
#include "desktop/input/native_input/simulated_desktop.hpp"
#include "testing/eventually.hpp"

namespace vokta::input_probe {
namespace {

using Answer = std::pair<bool, std::string>;
namespace ws = platform::window_shell;
using vokta::testing::eventually;

constexpr platform::WindowId kProbeWindow = 11;

// The fake shell with a window "native-probe" that can be opened, focused and asked for its id.
class ProbeApp final : public commands::testing::FakeApp {
public:
    bool has_window(std::string_view label) override {
        const std::scoped_lock lock(mutex_);
        return label == "native-probe" ? probe_open : label == "main";
    }
    platform::Result<void> focus_window(std::string_view) override {
        const std::scoped_lock lock(mutex_);
        ++focus_calls;
        if (fail_focus) return std::unexpected(platform::Error{0, "no such window"});
        return {};
    }
    platform::Result<std::uint64_t> native_window(std::string_view) override { return kProbeWindow; }
    platform::Result<void> create_window(ws::WindowConfig window) override {
        const std::scoped_lock lock(mutex_);
        if (fail_create) return std::unexpected(platform::Error{0, "display gone"});
        created.push_back(window);
        probe_open = true;
        return {};
    }

    bool probe_open = false;
    bool fail_focus = false;
    bool fail_create = false;
    int focus_calls = 0;
    std::vector<ws::WindowConfig> created;
};

class ProbeCommands : public ::testing::Test {
protected:
    ProbeCommands() {
        app.state().manage(runtime);
        desktop->add_window(kProbeWindow, {{{0, 0}, 340, 480}, 96});
        desktop->set_foreground(kProbeWindow);
    }
    ~ProbeCommands() override {
        runtime->stop();
        if (auto probe = app.state().get<input_probe::NativeCaptureProbe>()) probe->stop();
    }

    void manage() {
        app.state().manage(std::make_shared<input_probe::NativeCaptureProbe>(input_probe::ProbeParts{
            shell_probe_host(app),
            [this](platform::RawInputSink&) -> platform::Result<std::shared_ptr<platform::InputDesktop>> {
                return desktop;
            },
            users,
            nullptr,
            nullptr,
            {},
            {}}));
    }

    Answer call(std::string name, std::string_view args = "{}") {
        auto recorded = commands::testing::recorded_call(std::move(name), *json::parse(args), "native-probe");
        EXPECT_TRUE(commands::dispatch(probe_command_entries(), app, std::move(recorded.call)));
        EXPECT_TRUE(eventually([&] { return recorded.answer->has_value(); }));
        return recorded.answer->value_or(Answer{false, "no answer"});
    }

    ProbeApp app;
    std::shared_ptr<commands::AsyncRuntime> runtime = std::make_shared<commands::AsyncRuntime>(2, 2);
    std::shared_ptr<mapping_capture::RawInputUsers> users = std::make_shared<mapping_capture::RawInputUsers>();
    std::shared_ptr<native_input::testing::SimulatedDesktop> desktop =
        std::make_shared<native_input::testing::SimulatedDesktop>();
};

TEST_F(ProbeCommands, WindowOpenCreatesOnceThenFocuses) {
    const struct {
        bool open;
        bool fail_focus;
        bool fail_create;
        Answer answer;
        std::size_t created;
        int focused;
    } cases[] = {
        {false, false, false, {true, "null"}, 1, 0},
        {true, false, false, {true, "null"}, 0, 1},
        {true, true, false, {false, R"("probe_focus_failed: no such window")"}, 0, 1},
        {false, false, true, {false, R"("probe_open_failed: display gone")"}, 0, 0},
    };
    for (const auto& c : cases) {
        {
            const std::scoped_lock lock(app.mutex_);
            app.probe_open = c.open;
            app.fail_focus = c.fail_focus;
            app.fail_create = c.fail_create;
            app.focus_calls = 0;
            app.created.clear();
        }
        EXPECT_EQ(call("native_probe_window_open"), c.answer);
        const std::scoped_lock lock(app.mutex_);
        EXPECT_EQ(app.focus_calls, c.focused);
        ASSERT_EQ(app.created.size(), c.created);
        if (c.created == 1) {
            const auto& window = app.created.front();
            EXPECT_EQ(window.label, "native-probe");
            EXPECT_EQ(window.url, "index.html");
            EXPECT_EQ(window.title, "Vokta Native Capture Probe (Phase 0)");
            EXPECT_EQ(std::pair(window.width, window.height), std::pair(1000, 760));
            EXPECT_EQ(std::pair(window.min_width, window.min_height),
                      std::pair(std::optional(480), std::optional(400)));
        }
    }
}

TEST_F(ProbeCommands, NeedTheProbeState) {
    for (const auto* name : {"native_probe_start", "native_probe_stop", "native_probe_stats"}) {
        const auto [ok, text] = call(name, R"({"args":{"mode":"state2","flushHz":250}})");
        EXPECT_FALSE(ok) << name;
        EXPECT_NE(text.find("state not managed for field `probe`"), std::string::npos) << text;
    }
}

TEST_F(ProbeCommands, StartRefusalsAreTheirTexts) {
    manage();
    const struct {
        std::string args;
        bool open;
        std::string starts_with;
    } cases[] = {
        {R"({"args":{"mode":"state1","flushHz":250}})", true, R"("probe_state1_needs_clip")"},
        {R"({"args":{"mode":"off","flushHz":250}})", true, R"("probe_bad_mode: off")"},
        {R"({"args":{"mode":"state2","flushHz":250}})", false, R"("probe_window_not_open")"},
        {R"({"args":{"mode":"state2"}})", true, R"("invalid args `args` for command `native_probe_start`)"},
        {R"({"args":{"mode":"state1","clip":[1,2,3],"flushHz":250}})", true,
         R"("invalid args `args` for command `native_probe_start`)"},
        {R"({})", true, R"("command native_probe_start missing required key args)"},
    };
    for (const auto& c : cases) {
        {
            const std::scoped_lock lock(app.mutex_);
            app.probe_open = c.open;
        }
        const auto [ok, text] = call("native_probe_start", c.args);
        EXPECT_FALSE(ok) << c.args;
        EXPECT_EQ(text.rfind(c.starts_with, 0), 0U) << c.args << " -> " << text;
    }
    users->set_query(mapping_capture::RawInputUser::mapping_capture, [] { return true; });
    EXPECT_EQ(call("native_probe_start", R"({"args":{"mode":"state2","flushHz":250}})"),
              (Answer{false, R"("raw_input_in_use_by_mapping")"}));
}

TEST_F(ProbeCommands, StartStatsAndStopAnswerTheStatistics) {
    manage();
    {
        const std::scoped_lock lock(app.mutex_);
        app.probe_open = true;
    }
    const auto [started_ok, started] = call(
        "native_probe_start",
        R"({"args":{"mode":"state1","clip":{"x":10,"y":20,"width":300,"height":400},"flushHz":5000,"countOnly":true}})");
    ASSERT_TRUE(started_ok) << started;
    const auto stats = *json::parse(started);
    // The answer's text keeps the record's key order.
    std::size_t previous = 0;
    for (const auto* key : {"active", "mode", "wmInputTotal", "relSamples", "absSamplesDropped", "flushTicks",
                            "flushEmits", "emitErrors", "achievedHz", "emitUsMax", "emitUsAvg", "warps", "reclips",
                            "clipExpected", "clipActual", "foreground", "hwnd", "foregroundHwnd"}) {
        const std::size_t at = started.find(fmt::format("\"{}\":", key));
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GE(at, previous) << key;
        previous = at;
    }
    EXPECT_EQ(stats.size(), 18U);
    EXPECT_EQ(stats["active"], true);
    EXPECT_EQ(stats["mode"], "state1");
    EXPECT_EQ(stats["clipExpected"], json::Value::parse("[10,20,310,420]"));
    EXPECT_EQ(stats["hwnd"], kProbeWindow);

    const auto [stats_ok, polled] = call("native_probe_stats");
    ASSERT_TRUE(stats_ok) << polled;
    EXPECT_EQ((*json::parse(polled))["mode"], "state1");

    const auto [stopped_ok, stopped] = call("native_probe_stop");
    ASSERT_TRUE(stopped_ok) << stopped;
    const auto after = *json::parse(stopped);
    EXPECT_EQ(after["active"], false);
    EXPECT_EQ(after["mode"], "off");
    EXPECT_TRUE(after["clipExpected"].is_null());
    EXPECT_TRUE(after["clipActual"].is_null());
}

}  // namespace
}  // namespace vokta::input_probe
