// The bridge commands as the web app calls them, against the bridge firmware on a
// pseudo-terminal, with the runtime's pools and, where a change meets one, a running HID session.
#include "desktop/usb/bridge_board/bridge_board_commands.hpp"

#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/log/testing.hpp"
#include "desktop/base/commands/async_runtime.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/bridge/serial_link/link_ops.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "desktop/usb/hid_session/testing/accepting_session.hpp"
#include "testing/bridge_firmware/bridge_firmware.hpp"
#include "testing/case_names.hpp"

namespace vokta::bridge_board {
namespace {

using namespace std::chrono_literals;
using Answer = std::pair<bool, std::string>;
namespace firmware_double = testing::bridge_firmware;
namespace ws = platform::window_shell;
using firmware_double::FirmwareBehaviour;

using hid_session::testing::accepting_session_state;

class BridgeBoardCommands : public ::testing::Test {
protected:
    ~BridgeBoardCommands() override { runtime_->stop(); }

    // The application's states: the runtime, the link registry on the firmware's port and the
    // HID session, running when `session_running`.
    void start(FirmwareBehaviour behaviour = {}, bool session_running = false) {
        firmware_ = std::make_unique<firmware_double::BridgeFirmware>(std::move(behaviour));
        auto environment = serial_link::system_link_environment();
        environment.port_listed = [path = firmware_->port_path()](std::string_view name) { return name == path; };
        registry_ = std::make_shared<serial_link::BridgeLinkRegistry>(environment);
        app_.state().manage(runtime_);
        app_.state().manage(registry_);
        app_.state().manage(session_);
        if (session_running) {
            hid_session::HidSessionStartArgs args;
            args.device_selector = "phone-1";
            args.devices = {hid::HidDeviceKind::Touch};
            ASSERT_TRUE(session_->start_session(args));
        }
    }

    // The port's name as the web app would pass it, and the arguments around it.
    std::string args(std::string_view more = "") const {
        return R"({"port": ")" + firmware_->port_path() + "\"" + std::string(more) + "}";
    }

    Answer call(std::string name, const std::string& payload) {
        auto answered = std::make_shared<std::promise<Answer>>();
        auto answer = answered->get_future();
        ws::CommandReply reply([answered](bool ok, std::string text) { answered->set_value({ok, std::move(text)}); });
        EXPECT_TRUE(commands::dispatch(bridge_board_command_entries(), app_,
                                       ws::CommandCall{std::move(name), *json::parse(payload), "main", reply}));
        if (answer.wait_for(60s) != std::future_status::ready) return {false, "no answer"};
        return answer.get();
    }

    // Whether any exchange opened the bridge's port.
    bool link_opened() { return serial_link::current_link(*registry_) != nullptr; }

    commands::testing::FakeApp app_;
    std::shared_ptr<commands::AsyncRuntime> runtime_ = std::make_shared<commands::AsyncRuntime>(2, 2);
    std::shared_ptr<hid_session::HidSessionState> session_ = accepting_session_state();
    std::unique_ptr<firmware_double::BridgeFirmware> firmware_;
    std::shared_ptr<serial_link::BridgeLinkRegistry> registry_;
};

TEST_F(BridgeBoardCommands, NeedTheLinkRegistryAndThePort) {
    app_.state().manage(runtime_);
    for (const char* name : {"esp32_get_name", "esp32_get_profile", "esp32_set_name", "esp32_set_profile"}) {
        SCOPED_TRACE(name);
        const auto [ok, text] = call(name, R"({"port": "ttyUSB0", "mfr": "", "prod": "", "profile": "ios"})");
        EXPECT_FALSE(ok);
        EXPECT_NE(text.find("state not managed for field `serial`"), std::string::npos) << text;
    }
    start();
    EXPECT_EQ(call("esp32_get_name", "{}"), (Answer{false, R"("command esp32_get_name missing required key port")"}));
    const auto [ok, text] = call("esp32_set_name", args(R"(, "mfr": "Acme")"));
    EXPECT_FALSE(ok);
    EXPECT_NE(text.find("missing required key prod"), std::string::npos) << text;
    EXPECT_FALSE(link_opened());
}

TEST_F(BridgeBoardCommands, GetNameAnswersTheBridgesNameOrNullWhenItSaysNothing) {
    start(FirmwareBehaviour{.identity = {.manufacturer = "Acme", .product = "Pad One"}});
    EXPECT_EQ(call("esp32_get_name", args()), (Answer{true, R"({"mfr":"Acme","prod":"Pad One"})"}));
    firmware_->set_silent(true);
    EXPECT_EQ(call("esp32_get_name", args()), (Answer{true, "null"}));
}

struct ProfileCase {
    std::string name;
    std::optional<firmware_double::Profile> reported;
    bool pinged = true;  // the link has had a handshake before the command
    std::string answer;
    friend void PrintTo(const ProfileCase& c, std::ostream* out) { *out << c.name; }
};

class GetProfile : public BridgeBoardCommands, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(GetProfile, AnswersTheProfileOfTheLinksPeerStatus) {
    const auto& c = GetParam();
    start(FirmwareBehaviour{.identity = {.profile = c.reported}});
    if (c.pinged) {
        auto link = serial_link::open_bridge_port(*registry_, firmware_->port_path());
        ASSERT_TRUE(link) << link.error();
        ASSERT_TRUE(serial_link::ping(**link, 10s));
    }
    EXPECT_EQ(call("esp32_get_profile", args()), (Answer{true, c.answer}));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, GetProfile,
    ::testing::Values(ProfileCase{"ios", firmware_double::Profile::Ios, true, R"("ios")"},
                      ProfileCase{"android", firmware_double::Profile::Android, true, R"("android")"},
                      ProfileCase{"not_reported_by_the_firmware", std::nullopt, true, "null"},
                      ProfileCase{"before_any_handshake", firmware_double::Profile::Ios, false, "null"}),
    case_names::by_name);

TEST_F(BridgeBoardCommands, ReadingCommandsAnswerTheLinksErrorText) {
    start();
    for (const char* name : {"esp32_get_name", "esp32_get_profile"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(name, R"({"port": "/dev/no-such-port"})"),
                  (Answer{false, R"("serial_open_failed: not_listed")"}));
        ASSERT_FALSE(serial_link::claim_port(*registry_, firmware_->port_path(), serial_link::port_busy_flashing));
        EXPECT_EQ(call(name, args()), (Answer{false, R"("port_busy_flashing")"}));
        serial_link::release_claim(*registry_);
    }
}

struct ChangeCase {
    std::string name;
    FirmwareBehaviour firmware;
    bool session_running = false;
    std::string command;
    std::string more_args;
    Answer answer;
    bool session_running_after = false;
    friend void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }
};

class ChangeCommands : public BridgeBoardCommands, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeCommands, StopTheSessionBeforeAChangeAndAnswerTheChangesRecord) {
    const auto& c = GetParam();
    start(c.firmware, c.session_running);
    EXPECT_EQ(call(c.command, args(c.more_args)), c.answer);
    EXPECT_EQ(session_->is_active(), c.session_running_after);
}

FirmwareBehaviour answering(std::string prefix, std::vector<std::string> lines) {
    return FirmwareBehaviour{.scripted_answers = {{std::move(prefix), std::move(lines)}}};
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ChangeCommands,
    ::testing::Values(
        ChangeCase{"name_trimmed_and_set",
                   {},
                   false,
                   "esp32_set_name",
                   R"(, "mfr": "  Acme ", "prod": " Pad One ")",
                   {true, R"({"boardId":"A1B2C3D4E5F6","fwName":{"mfr":"Acme","prod":"Pad One"},"hidReady":true,)"
                          R"("sessionWasRunning":false})"}},
        ChangeCase{"empty_name_is_the_default",
                   {},
                   true,
                   "esp32_set_name",
                   R"(, "mfr": "", "prod": " ")",
                   {true, R"({"boardId":"A1B2C3D4E5F6","fwName":{"mfr":"","prod":"Vokta"},"hidReady":true,)"
                          R"("sessionWasRunning":true})"}},
        ChangeCase{"profile_trimmed_and_set",
                   {.hid = firmware_double::HidState::Waiting},
                   true,
                   "esp32_set_profile",
                   R"(, "profile": " ios ")",
                   {true, R"({"boardId":"A1B2C3D4E5F6","fwName":{"mfr":"","prod":""},"hidReady":false,)"
                          R"("sessionWasRunning":true})"}},
        ChangeCase{"name_not_stored_with_a_session",
                   {.store_fails = true},
                   true,
                   "esp32_set_name",
                   R"(, "mfr": "Acme", "prod": "Pad")",
                   {false, R"({"actualBoardId":null,"actualName":null,"code":"esp32_name_store_failed",)"
                           R"("sessionWasRunning":true})"}},
        ChangeCase{"name_back_as_another_board",
                   answering("SET_NAME:", {"OK:NAME_SET", "MAC:00AABBCCDDEE"}),
                   false,
                   "esp32_set_name",
                   R"(, "mfr": "Acme", "prod": "Pad")",
                   {false, R"({"actualBoardId":"00AABBCCDDEE","actualName":null,"code":"esp32_name_verify_failed",)"
                           R"("sessionWasRunning":false})"}},
        ChangeCase{"name_back_unchanged",
                   answering("SET_NAME:", {"OK:NAME_SET", "MAC:A1B2C3D4E5F6", "NAME:|Vokta"}),
                   true,
                   "esp32_set_name",
                   R"(, "mfr": "Acme", "prod": "Pad")",
                   {false, R"({"actualBoardId":null,"actualName":{"mfr":"","prod":"Vokta"},)"
                           R"("code":"esp32_name_verify_failed","sessionWasRunning":true})"}},
        ChangeCase{"profile_not_stored",
                   {.store_fails = true},
                   false,
                   "esp32_set_profile",
                   R"(, "profile": "android")",
                   {false, R"({"actualBoardId":null,"actualName":null,"code":"esp32_profile_write_failed",)"
                           R"("sessionWasRunning":false})"}}),
    case_names::by_name);

struct RefusedCase {
    std::string name;
    std::string command;
    std::string more_args;
    std::string code;
    friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

class RefusedChanges : public BridgeBoardCommands, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedChanges, AreRefusedBeforeTheSessionOrTheBridgeIsTouched) {
    const auto& c = GetParam();
    start({}, true);
    EXPECT_EQ(call(c.command, args(c.more_args)), (Answer{false, R"({"actualBoardId":null,"actualName":null,"code":")" +
                                                                     c.code + R"(","sessionWasRunning":false})"}));
    EXPECT_TRUE(session_->is_active());
    EXPECT_FALSE(link_opened());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RefusedChanges,
    ::testing::Values(
        RefusedCase{"product_missing", "esp32_set_name", R"(, "mfr": "Acme", "prod": "  ")", "esp32_name_invalid"},
        RefusedCase{"product_of_25", "esp32_set_name", R"(, "mfr": "", "prod": "ppppppppppppppppppppppppp")",
                    "esp32_name_invalid"},
        RefusedCase{"bar_in_the_name", "esp32_set_name", R"(, "mfr": "Ac|me", "prod": "Pad")", "esp32_name_invalid"},
        RefusedCase{"accented_product", "esp32_set_name", R"(, "mfr": "", "prod": "Pad\u00e9")", "esp32_name_invalid"},
        RefusedCase{"profile_in_capitals", "esp32_set_profile", R"(, "profile": "iOS")", "esp32_profile_invalid"},
        RefusedCase{"unknown_profile", "esp32_set_profile", R"(, "profile": "windows")", "esp32_profile_invalid"}),
    case_names::by_name);

// A task that never runs, as when the runtime is shutting down, fails the way its command says.
TEST_F(BridgeBoardCommands, ATaskThatFailsToJoinAnswersTheCommandsJoinFailure) {
    struct Case {
        const char* command;
        const char* more_args;
        bool answers_object;
        std::string answer_start;
        const char* logged;
    };
    const Case cases[] = {
        {"esp32_get_name", "", false, R"("probe_join_failed: )", nullptr},
        {"esp32_get_profile", "", false, R"("probe_join_failed: )", nullptr},
        {"esp32_set_name", R"(, "mfr": "Acme", "prod": "Pad")", true,
         R"({"actualBoardId":null,"actualName":null,"code":"esp32_name_write_failed","sessionWasRunning":true})",
         "esp32 set_name join failed: "},
        {"esp32_set_profile", R"(, "profile": "ios")", true,
         R"({"actualBoardId":null,"actualName":null,"code":"esp32_profile_write_failed","sessionWasRunning":true})",
         "esp32 set_profile join failed: "},
    };
    start();
    runtime_->stop();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        hid_session::HidSessionStartArgs start_args;
        start_args.device_selector = "phone-1";
        start_args.devices = {hid::HidDeviceKind::Touch};
        ASSERT_TRUE(session_->start_session(start_args));
        log::testing::CapturedLog log;
        auto answered = std::make_shared<std::optional<Answer>>();
        ws::CommandReply reply([answered](bool ok, std::string text) { *answered = Answer{ok, std::move(text)}; });
        // Run in the test's own thread: the stopped runtime drops the blocking work unrun.
        const auto* entry = commands::find_entry(bridge_board_command_entries(), c.command);
        ASSERT_NE(entry, nullptr);
        commands::run_entry(*entry, app_, ws::CommandCall{c.command, *json::parse(args(c.more_args)), "main", reply});
        ASSERT_TRUE(answered->has_value());
        EXPECT_FALSE((*answered)->first);
        const std::string& text = (*answered)->second;
        if (c.answers_object) {
            EXPECT_EQ(text, c.answer_start);
            const auto warned = log.find_containing(c.logged);
            ASSERT_TRUE(warned) << log::testing::describe(log.events());
            EXPECT_EQ(warned->level, log::Level::Warn);
            EXPECT_EQ(warned->target, hid_transport::log_target);
        } else {
            EXPECT_TRUE(text.starts_with(c.answer_start)) << text;
            EXPECT_GT(text.size(), c.answer_start.size() + 1) << "the task's failure is named";
        }
        session_->stop_from_lifecycle();
    }
    EXPECT_FALSE(link_opened());
}

}  // namespace
}  // namespace vokta::bridge_board
