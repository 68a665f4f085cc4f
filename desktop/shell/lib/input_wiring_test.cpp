#include "desktop/shell/lib/input_wiring.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/input/mapping_capture/mapping_native_capture.hpp"
#include "desktop/input/mapping_window/fake_shell.hpp"
#include "desktop/input/native_input/simulated_desktop.hpp"
#include "desktop/runtime_engine/engine/pointer_mailbox.hpp"
#include "desktop/shell/lib/command_registry.hpp"
#include "testing/case_names.hpp"

namespace vokta::lib {
namespace {

using Answer = std::pair<bool, std::string>;

class MappingCommands : public ::testing::Test {
protected:
    MappingCommands() {
        shell.windows["main"] = 1;
        desktop->add_window(0x400001, {{{0, 0}, 640, 480}, 96});
        mapping_capture::CaptureServices services;
        services.desktops =
            [this](platform::RawInputSink&) -> platform::Result<std::shared_ptr<platform::InputDesktop>> {
            return desktop;
        };
        capture = std::make_shared<mapping_capture::MappingNativeCapture>(std::move(services), nullptr);
        shell.state().manage(capture);
    }

    // Runs the registered entry on this thread, as the async runtime would.
    Answer call(std::string_view name, std::string_view args = "{}") {
        const auto* entry = commands::find_entry(command_entries(), name);
        EXPECT_NE(entry, nullptr) << name;
        if (entry == nullptr) {
            return {false, "not registered"};
        }
        auto recorded = commands::testing::recorded_call(std::string(name), *json::parse(args));
        commands::run_entry(*entry, shell, recorded.call);
        return recorded.answer->value_or(Answer{false, "no answer"});
    }

    mapping_window::testing::FakeShell shell;
    std::shared_ptr<native_input::testing::SimulatedDesktop> desktop =
        std::make_shared<native_input::testing::SimulatedDesktop>();
    std::shared_ptr<mapping_capture::MappingNativeCapture> capture;
};

struct CallCase {
    const char* name;
    const char* command;
    const char* args;
    bool ok;
    std::string answer;  // the whole answer, or a fragment of an error text
    friend void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }
};

class CommandAnswers : public MappingCommands, public ::testing::WithParamInterface<CallCase> {};

TEST_P(CommandAnswers, AnswerNullOrTheErrorText) {
    const auto& c = GetParam();
    (void)call("mapping_window_open", R"({"args":{"width":900,"height":600}})");
    const auto [ok, text] = call(c.command, c.args);
    EXPECT_EQ(ok, c.ok) << text;
    EXPECT_NE(text.find(c.answer), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CommandAnswers,
    ::testing::Values(CallCase{"open_zero_width", "mapping_window_open", R"({"args":{"width":0,"height":600}})", false,
                               R"("mapping_window_bad_size")"},
                      CallCase{"open_positional_args", "mapping_window_open", R"({"args":[900,600]})", true, "null"},
                      CallCase{"open_without_args", "mapping_window_open", R"({})", false, "args"},
                      CallCase{"resize_zero_aspect", "mapping_window_resize", R"({"args":{"aspect":0}})", false,
                               R"("mapping_window_bad_aspect")"},
                      CallCase{"resize_positional_args", "mapping_window_resize", R"({"args":[1.5]})", true, "null"},
                      CallCase{"close", "mapping_window_close", R"({})", true, "null"},
                      CallCase{"capture_start_positional_args", "mapping_native_capture_start",
                               R"({"args":["state1",null,60]})", true, "null"},
                      CallCase{"capture_start_mode_off", "mapping_native_capture_start",
                               R"({"args":{"mode":"off","flushHz":60}})", false, R"("native_capture_bad_mode: off")"},
                      CallCase{"capture_start_without_flush_hz", "mapping_native_capture_start",
                               R"({"args":{"mode":"state1"}})", false, "flushHz"},
                      CallCase{"capture_start_three_number_clip", "mapping_native_capture_start",
                               R"({"args":{"mode":"state1","flushHz":60,"clip":[1,2,3]}})", false,
                               "invalid args `args`"},
                      CallCase{"capture_stop", "mapping_native_capture_stop", R"({})", true, "null"}),
    case_names::by_name);

TEST_F(MappingCommands, StatusKeysComeInTheirOrder) {
    const auto [ok, text] = call("mapping_native_capture_status");
    ASSERT_TRUE(ok) << text;
    EXPECT_EQ(text,
              R"({"active":false,"mode":"off","wmInputTotal":0,"relSamples":0,"absSamplesDropped":0,"flushEmits":0,)"
              R"("emitErrors":0,"warps":0,"reclips":0,"clipExpected":null,"clipActual":null,"rawGen":0,)"
              R"("rawRegOwnerGen":0,"detachedRawWorkers":0,"lastUnregister":"","lastForceRelease":""})");
}

TEST_F(MappingCommands, DestroyingTheMappingWindowReleasesTheCapture) {
    ASSERT_TRUE(call("mapping_window_open", R"({"args":{"width":900,"height":600}})").first);
    ASSERT_TRUE(call("mapping_native_capture_start", R"({"args":{"mode":"state1","flushHz":60}})").first);
    ASSERT_TRUE(capture->active());
    on_window_destroyed(shell, "mapping");
    const auto status = capture->status();
    EXPECT_FALSE(status.active);
    EXPECT_EQ(status.last_force_release, "window-destroyed");
    EXPECT_EQ(desktop->confinement(), std::nullopt);
    EXPECT_EQ(shell.sent_events("vokta://mapping-window").size(), 1u);
}

}  // namespace
}  // namespace vokta::lib

namespace vokta::lib {
namespace {

TEST(MappingCaptureServices, ThePointerComesFromTheEnginesMailboxOncePerPost) {
    const mapping_capture::CaptureServices services = mapping_capture_services(nullptr);
    (void)runtime_engine::engine::mapping_pointer_mailbox().take();
    EXPECT_EQ(services.take_pointer_position(), std::nullopt);
    runtime_engine::engine::mapping_pointer_mailbox().post(25.5, 130);
    EXPECT_EQ(services.take_pointer_position(), (runtime_engine::engine_bridge::PercentPoint{25'500, 100'000}));
    EXPECT_EQ(services.take_pointer_position(), std::nullopt);
}

}  // namespace
}  // namespace vokta::lib
