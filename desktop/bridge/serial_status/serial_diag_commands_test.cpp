#include "desktop/bridge/serial_status/serial_diag_commands.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/bridge/serial_diag/cursor_census.hpp"
#include "desktop/bridge/serial_link/firmware_load.hpp"
#include "desktop/bridge/serial_link/testing/bridge_on_pty.hpp"
#include "desktop/bridge/serial_link/writer_window_log.hpp"
#include "desktop/bridge/serial_status/serial_status.hpp"
#include "testing/eventually.hpp"

namespace vokta::serial_status {
namespace {

namespace fw = vokta::testing::bridge_firmware;
using Answer = std::pair<bool, std::string>;

class FixedCursorRate final : public CursorTargetRate {
public:
    explicit FixedCursorRate(std::uint32_t hz) : hz_(hz) {}
    [[nodiscard]] std::uint32_t cursor_target_hz() const override { return hz_; }

private:
    std::uint32_t hz_;
};

class SerialDiagCommands : public ::testing::Test {
protected:
    ~SerialDiagCommands() override {
        serial_link::load_clamp_enabled() = true;
        serial_link::write_window_log() = false;
    }

    void manage_links() { app_.state().manage(registry_); }

    Answer call(std::string name, std::string_view args = "{}") {
        auto recorded = commands::testing::recorded_call(std::move(name), *json::parse(args));
        EXPECT_TRUE(commands::dispatch(serial_diag_command_entries(), app_, std::move(recorded.call)));
        return recorded.answer->value_or(Answer{false, "no answer"});
    }

    json::Value status() {
        const auto [ok, text] = call("esp32_serial_diagnostics");
        EXPECT_TRUE(ok) << text;
        return *json::parse(text);
    }

    fw::BridgeFirmware firmware_;
    std::shared_ptr<serial_link::BridgeLinkRegistry> registry_ = vokta::serial_link::testing::registry_for(firmware_);
    commands::testing::FakeApp app_;
};

TEST_F(SerialDiagCommands, TheLinkCommandsNeedTheLinkRegistry) {
    for (const char* name : {"esp32_serial_diagnostics", "esp32_set_load_clamp"}) {
        const auto [ok, text] = call(name, R"({"enabled": true})");
        EXPECT_FALSE(ok) << name;
        EXPECT_NE(text.find("state not managed for field `links`"), std::string::npos) << text;
    }
}

TEST_F(SerialDiagCommands, MissingOrMistypedArgumentsAreRefused) {
    struct Case {
        const char* command;
        const char* args;
        const char* error_fragment;
    };
    const Case cases[] = {
        {"esp32_set_load_clamp", "{}", "command esp32_set_load_clamp missing required key enabled"},
        {"esp32_set_load_clamp", R"({"enabled": "no"})", "invalid args `enabled` for command `esp32_set_load_clamp`"},
        {"esp32_set_write_window_log", "{}", "command esp32_set_write_window_log missing required key enabled"},
        {"esp32_set_write_window_log", R"({"enabled": 1})", "invalid args `enabled`"},
        {"diag_note_cursor_census", R"({"generated": 0})", "missing required key motionIn"},
        {"diag_note_cursor_census", R"({"motionIn": 0})", "missing required key generated"},
        {"diag_note_cursor_census", R"({"motionIn": -1, "generated": 0})", "invalid args `motionIn`"},
        {"diag_note_cursor_census", R"({"motionIn": 1, "generated": 2.5})", "invalid args `generated`"},
    };
    manage_links();
    const auto motion_before = serial_diag::cursor_census().motion_in.load();
    for (const auto& c : cases) {
        const auto [ok, text] = call(c.command, c.args);
        EXPECT_FALSE(ok) << c.command << " " << c.args;
        EXPECT_NE(text.find(c.error_fragment), std::string::npos) << text;
    }
    EXPECT_EQ(serial_diag::cursor_census().motion_in.load(), motion_before);
    EXPECT_TRUE(serial_link::load_clamp_enabled());
}

TEST_F(SerialDiagCommands, WithoutALinkTheStatusHasNoLinkFigures) {
    manage_links();
    auto answer = status();
    EXPECT_EQ(answer["alive"], false);
    for (const char* absent : {"port", "touchMoveHz", "write", "writeRun", "firmwareLoad"}) {
        EXPECT_TRUE(answer[absent].is_null()) << absent;
    }
    EXPECT_EQ(answer["touchMoveBaseHz"], 500);
    EXPECT_EQ(answer["maxBatchBytes"], 256);
    EXPECT_EQ(answer["cursorConservation"]["pendingAtEnd"], 0);
    // No cursor link in the application: no phone, the unlinked rate.
    EXPECT_EQ(answer["cursorEffectiveHz"], 125);
    app_.state().manage<CursorTargetRate>(std::make_shared<FixedCursorRate>(60));
    EXPECT_EQ(status()["cursorEffectiveHz"], 60);
}

TEST_F(SerialDiagCommands, SwitchingTheLoadClampOffReleasesAnEngagedClampAtOnce) {
    manage_links();
    const auto link = serial_link::open_bridge_port(*registry_, firmware_.port_path());
    ASSERT_TRUE(link) << link.error();
    for (const std::uint32_t vdrop : {0U, 5U, 9U, 12U}) {
        fw::LoadReport report;
        report.vdrop = vdrop;
        firmware_.send_load(report);
    }
    ASSERT_TRUE(vokta::testing::eventually([&] { return (*link)->state->touch_cadence_hz == 250; }));
    auto answer = status();
    EXPECT_EQ(answer["port"], firmware_.port_path());
    EXPECT_EQ(answer["touchMoveHz"], 250);
    EXPECT_EQ(answer["touchMoveClamped"], true);
    EXPECT_EQ(answer["loadClampEnabled"], true);

    EXPECT_EQ(call("esp32_set_load_clamp", R"({"enabled": false})"), (Answer{true, "null"}));
    answer = status();
    EXPECT_EQ(answer["touchMoveHz"], 500);
    EXPECT_EQ(answer["touchMoveClamped"], false);
    EXPECT_EQ(answer["loadClampEnabled"], false);

    EXPECT_EQ(call("esp32_set_load_clamp", R"({"enabled": true})"), (Answer{true, "null"}));
    EXPECT_EQ(status()["loadClampEnabled"], true);
}

TEST_F(SerialDiagCommands, TheWriterWindowLogSwitch) {
    for (const bool enabled : {true, false, true}) {
        EXPECT_EQ(call("esp32_set_write_window_log", enabled ? R"({"enabled": true})" : R"({"enabled": false})"),
                  (Answer{true, "null"}));
        EXPECT_EQ(serial_link::write_window_log().load(), enabled);
    }
}

TEST_F(SerialDiagCommands, NotingTheCensusAddsTheWebAppsCountsAndNotesTheTime) {
    const auto before = serial_diag::cursor_census().snapshot();
    EXPECT_EQ(call("diag_note_cursor_census", R"({"motionIn": 40, "generated": 0})"), (Answer{true, "null"}));
    EXPECT_EQ(call("diag_note_cursor_census", R"({"motionIn": 0, "generated": 3})"), (Answer{true, "null"}));
    const auto gained = serial_diag::census_increase(serial_diag::cursor_census().snapshot(), before);
    EXPECT_EQ(gained.motion_in, 40U);
    EXPECT_EQ(gained.generated, 3U);
    const auto note = serial_diag::census_note_status();
    EXPECT_TRUE(note.noted);
    EXPECT_FALSE(note.offered_since_note);
}

}  // namespace
}  // namespace vokta::serial_status
