// The name and profile exchanges against the bridge firmware on a pseudo-terminal: the real
// link with its reader and writer, the firmware's own answers, and scripted answers for boards
// that misbehave.
#include "desktop/usb/bridge_board/bridge_exchanges.hpp"

#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/bridge/app_link/link_commands.hpp"
#include "desktop/bridge/serial_link/serial_writer.hpp"
#include "testing/bridge_firmware/bridge_firmware.hpp"
#include "testing/case_names.hpp"
#include "testing/eventually.hpp"

namespace vokta::serial_link {
void PrintTo(const BridgeName& name, std::ostream* out) {
    *out << '"' << name.manufacturer << '|' << name.product << '"';
}
}  // namespace vokta::serial_link

namespace vokta::bridge_board {
namespace {

using namespace std::chrono_literals;
namespace firmware_double = testing::bridge_firmware;
using firmware_double::FirmwareBehaviour;
using serial_link::BridgeName;

constexpr std::string_view board = "A1B2C3D4E5F6";  // the firmware double's own
constexpr std::string_view sync_word = "SYNC";

// Passes everything to the real port except writes carrying `refused`, which it never takes, as
// a port whose far side stopped reading: the writer fails them and goes on.
class RefusingPort final : public platform::SerialPort {
public:
    RefusingPort(std::unique_ptr<platform::SerialPort> port, std::string refused)
        : port_(std::move(port)), refused_(std::move(refused)) {}

    platform::Result<std::size_t> read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        return port_->read(buffer, timeout);
    }
    platform::Result<std::size_t> write(std::span<const std::uint8_t> bytes,
                                        std::chrono::milliseconds timeout) override {
        if (std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()).find(refused_) !=
            std::string_view::npos) {
            return std::size_t{0};
        }
        return port_->write(bytes, timeout);
    }
    platform::Result<void> flush() override { return port_->flush(); }
    platform::Result<void> set_dtr(bool raised) override { return port_->set_dtr(raised); }
    platform::Result<void> set_rts(bool raised) override { return port_->set_rts(raised); }
    void cancel() override { port_->cancel(); }

private:
    std::unique_ptr<platform::SerialPort> port_;
    std::string refused_;
};

class BridgeExchangesTest : public ::testing::Test {
protected:
    // `refused_write`: writes carrying this text fail on the port.
    void start(FirmwareBehaviour behaviour = {}, std::string refused_write = {}) {
        firmware_ = std::make_unique<firmware_double::BridgeFirmware>(std::move(behaviour));
        auto environment = serial_link::system_link_environment();
        environment.port_listed = [path = firmware_->port_path()](std::string_view name) { return name == path; };
        if (!refused_write.empty()) {
            environment.open_port = [open = environment.open_port, refused_write](
                                        std::string_view name,
                                        std::uint32_t baud) -> platform::Result<std::unique_ptr<platform::SerialPort>> {
                auto port = open(name, baud);
                if (!port) return port;
                return std::make_unique<RefusingPort>(std::move(*port), refused_write);
            };
        }
        registry_ = std::make_unique<serial_link::BridgeLinkRegistry>(environment);
    }

    const std::string& port() const { return firmware_->port_path(); }

    // The command lines the firmware received, in order. A last command of our own makes sure
    // every earlier one has arrived.
    std::vector<std::string> commands_sent() const {
        auto link = serial_link::current_link(*registry_);
        if (!link) return {"no link"};
        const auto listed = [&] {
            const auto commands = firmware_->commands();
            return !commands.empty() && commands.back().text == sync_word;
        };
        if (!link->writer->enqueue_write(serial_link::WriteClass::control, *app_link::command_line(sync_word), true) ||
            !testing::eventually(listed)) {
            return {"sync not received"};
        }
        std::vector<std::string> texts;
        for (const auto& command : firmware_->commands()) texts.push_back(command.text);
        texts.pop_back();
        return texts;
    }

    std::unique_ptr<firmware_double::BridgeFirmware> firmware_;
    std::unique_ptr<serial_link::BridgeLinkRegistry> registry_;
};

template <class Change>
FirmwareBehaviour behaving(Change change) {
    FirmwareBehaviour behaviour;
    change(behaviour);
    return behaviour;
}

FirmwareBehaviour answering(std::string prefix, std::vector<std::string> lines) {
    return behaving([&](FirmwareBehaviour& b) { b.scripted_answers = {{std::move(prefix), std::move(lines)}}; });
}

// The waits of a case: the production ones, with the phase the case runs out cut short.
enum class Shortened : std::uint8_t { none, name_reply, probe, write, verify };

BridgeExchangeWaits waits_for(Shortened shortened) {
    constexpr auto cut = 300ms;
    BridgeExchangeWaits waits;
    switch (shortened) {
        case Shortened::none: break;
        case Shortened::name_reply: waits.name_reply = cut; break;
        case Shortened::probe: waits.probe = cut; break;
        case Shortened::write: waits.write = cut; break;
        case Shortened::verify: waits.verify = cut; break;
    }
    return waits;
}

// ---- reading the name

struct GetNameCase {
    std::string name;
    FirmwareBehaviour firmware;
    std::optional<BridgeName> expected;
    Shortened shortened = Shortened::none;
    friend void PrintTo(const GetNameCase& c, std::ostream* out) { *out << c.name; }
};

class BridgeGetName : public BridgeExchangesTest, public ::testing::WithParamInterface<GetNameCase> {};

TEST_P(BridgeGetName, AnswersTheFirstNameLineOrNoneAtTheDeadline) {
    const auto& c = GetParam();
    start(c.firmware);
    const auto name = bridge_get_name(*registry_, port(), waits_for(c.shortened));
    ASSERT_TRUE(name) << name.error();
    EXPECT_EQ(*name, c.expected);
    EXPECT_EQ(commands_sent(), std::vector<std::string>{"GET_NAME"});
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, BridgeGetName,
    ::testing::Values(GetNameCase{"default_name", {}, BridgeName{"", "Vokta"}},
                      GetNameCase{"own_name", behaving([](FirmwareBehaviour& b) {
                                      b.identity.manufacturer = "Acme";
                                      b.identity.product = "Pad";
                                  }),
                                  BridgeName{"Acme", "Pad"}},
                      GetNameCase{"other_lines_first",
                                  answering("GET_NAME", {"MAC:00AABBCCDDEE", "NAME:broken", "ERR:NAME_INVALID",
                                                         "NAME: Acme | Pad ", "NAME:Other|Name"}),
                                  BridgeName{"Acme", "Pad"}},
                      GetNameCase{"no_answer", answering("GET_NAME", {}), std::nullopt, Shortened::name_reply},
                      GetNameCase{"no_name_line", answering("GET_NAME", {"MAC:00AABBCCDDEE", "HID ready"}),
                                  std::nullopt, Shortened::name_reply}),
    case_names::by_name);

TEST_F(BridgeExchangesTest, ReadingTheNameOfAPortThatDoesNotOpenAnswersTheLinksError) {
    start();
    EXPECT_EQ(bridge_get_name(*registry_, "/dev/no-such-port"),
              std::unexpected(std::string(serial_link::serial_open_not_listed)));
    ASSERT_FALSE(serial_link::claim_port(*registry_, port(), serial_link::port_busy_diagnostic));
    EXPECT_EQ(bridge_get_name(*registry_, port()), std::unexpected(std::string(serial_link::port_busy_diagnostic)));
    EXPECT_TRUE(firmware_->commands().empty());
}

// ---- changing the name or the profile

using Request = std::variant<BridgeName, app_link::BridgeProfile>;

struct ChangeCase {
    std::string name;
    FirmwareBehaviour firmware;
    Request request;
    BridgeChangeOutcome expected;
    std::vector<std::string> sent;  // the command lines the firmware received, in order
    Shortened shortened = Shortened::none;
    std::string refused_write{};
    friend void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }
};

// The outcome as one line, so that a failed comparison shows what came instead.
std::string describe(const BridgeChangeOutcome& outcome) {
    const auto name_text = [](const BridgeName& name) { return name.manufacturer + "|" + name.product; };
    if (outcome) {
        return "changed " + outcome->board_id + " " + name_text(outcome->name) +
               (outcome->hid_ready ? " ready" : " waiting");
    }
    const auto& failure = outcome.error();
    return "failed " + failure.code + " board " + failure.observed_board_id.value_or("-") + " name " +
           (failure.observed_name ? name_text(*failure.observed_name) : "-");
}

class BridgeChange : public BridgeExchangesTest, public ::testing::WithParamInterface<ChangeCase> {
protected:
    BridgeChangeOutcome change(const ChangeCase& c) {
        const auto waits = waits_for(c.shortened);
        if (const auto* name = std::get_if<BridgeName>(&c.request)) {
            return bridge_set_name(*registry_, port(), *name, waits);
        }
        return bridge_set_profile(*registry_, port(), std::get<app_link::BridgeProfile>(c.request), waits);
    }
};

TEST_P(BridgeChange, FollowsTheBridgeUntilItIsBackUnderTheNewSetting) {
    const auto& c = GetParam();
    start(c.firmware, c.refused_write);
    EXPECT_EQ(describe(change(c)), describe(c.expected));
    EXPECT_EQ(commands_sent(), c.sent);
}

const BridgeName acme{"Acme", "Pad"};
const std::string set_acme = "SET_NAME:Acme|Pad";
constexpr auto ios = app_link::BridgeProfile::ios;
constexpr auto android = app_link::BridgeProfile::android;

BridgeChangeOutcome changed(BridgeName name = {}, bool hid_ready = true) {
    return BridgeChanged{std::string(board), std::move(name), hid_ready};
}

BridgeChangeOutcome failure(std::string_view code, std::optional<std::string> board_id = std::nullopt,
                            std::optional<BridgeName> name = std::nullopt) {
    return std::unexpected(BridgeChangeFailed{std::string(code), std::move(board_id), std::move(name)});
}

// A change's acknowledgement, then the lines the board sends as it comes back.
std::vector<std::string> acknowledged_then(std::string acknowledgement, std::vector<std::string> lines) {
    lines.insert(lines.begin(), std::move(acknowledgement));
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Succeeding, BridgeChange,
    ::testing::Values(
        ChangeCase{"name_then_applink", {}, acme, changed(acme), {"PING", set_acme, "ENABLE_APPLINK"}},
        ChangeCase{"name_back_waiting_for_the_phone",
                   behaving([](FirmwareBehaviour& b) { b.hid = firmware_double::HidState::Waiting; }),
                   acme,
                   changed(acme, false),
                   {"PING", set_acme, "ENABLE_APPLINK"}},
        ChangeCase{"name_before_app_link_mode",
                   behaving([](FirmwareBehaviour& b) { b.identity.protocol = 2; }),
                   acme,
                   changed(acme),
                   {"PING", set_acme}},
        ChangeCase{"profile_to_ios_never_arms", {}, ios, changed(), {"PING", "SET_PROFILE:ios"}},
        ChangeCase{"profile_to_android_arms",
                   behaving([](FirmwareBehaviour& b) { b.identity.profile = firmware_double::Profile::Ios; }),
                   android,
                   changed(),
                   {"PING", "SET_PROFILE:android", "ENABLE_APPLINK"}},
        ChangeCase{"lines_out_of_order_are_ignored_until_they_come_in_order",
                   answering("SET_NAME:",
                             acknowledged_then("OK:NAME_SET", {"NAME:|Vokta", "HANDSHAKE:vokta-5", "HID ready",
                                                               "ERR:NAME_INVALID", "MAC:A1B2C3D4E5F6", "HID ready",
                                                               "HANDSHAKE:vokta-5", "MAC:00AABBCCDDEE", "PROFILE:ios",
                                                               "NAME:Acme|Pad", "HID ready", "HANDSHAKE:vokta-1",
                                                               "NAME:Other|Name", "HANDSHAKE:vokta-3", "hid waiting"})),
                   acme,
                   changed(acme, false),
                   {"PING", set_acme, "ENABLE_APPLINK"}},
        ChangeCase{
            "profile_verify_ignores_names_and_early_handshakes",
            answering("SET_PROFILE:",
                      acknowledged_then("OK:PROFILE_SET", {"PROFILE:android", "MAC:A1B2C3D4E5F6", "NAME:Other|Name",
                                                           "HANDSHAKE:vokta-5", "PROFILE:ios", "HANDSHAKE:vokta-4",
                                                           "HID ready", "HANDSHAKE:vokta-5", "HID ready"})),
            ios,
            changed(),
            {"PING", "SET_PROFILE:ios"}},
        ChangeCase{"probe_keeps_the_last_valid_board_id_and_ignores_errors",
                   answering("PING",
                             {"MAC:FFFFFFFFFFFF", "ERR:NAME_STORE_FAILED", "MAC:a1b2c3d4e5f6", "HANDSHAKE:vokta-5"}),
                   acme,
                   changed(acme),
                   {"PING", set_acme, "ENABLE_APPLINK"}},
        ChangeCase{"write_phase_ignores_the_other_acknowledgement",
                   answering("SET_PROFILE:",
                             acknowledged_then("OK:NAME_SET", {"OK:PROFILE_SET", "MAC:A1B2C3D4E5F6", "PROFILE:android",
                                                               "HANDSHAKE:vokta-5", "HID ready"})),
                   android,
                   changed(),
                   {"PING", "SET_PROFILE:android", "ENABLE_APPLINK"}}),
    case_names::by_name);

INSTANTIATE_TEST_SUITE_P(
    Failing, BridgeChange,
    ::testing::Values(
        ChangeCase{"naming_before_protocol_2",
                   behaving([](FirmwareBehaviour& b) { b.identity.protocol = 1; }),
                   acme,
                   failure(esp32_naming_unsupported),
                   {"PING"}},
        ChangeCase{"profile_before_protocol_5",
                   behaving([](FirmwareBehaviour& b) { b.identity.protocol = 4; }),
                   ios,
                   failure(esp32_profile_unsupported),
                   {"PING"}},
        ChangeCase{"handshake_before_the_board_id",
                   answering("PING", {"HANDSHAKE:vokta-5", "MAC:A1B2C3D4E5F6"}),
                   acme,
                   failure(esp32_name_probe_failed),
                   {"PING"}},
        ChangeCase{"board_id_of_11_digits",
                   behaving([](FirmwareBehaviour& b) { b.identity.board_id = "A1B2C3D4E5F"; }),
                   ios,
                   failure(esp32_name_probe_failed),
                   {"PING"}},
        ChangeCase{"invalid_board_id_after_a_valid_one",
                   answering("PING", {"MAC:A1B2C3D4E5F6", "MAC:XYZ", "HANDSHAKE:vokta-5"}),
                   acme,
                   failure(esp32_name_probe_failed),
                   {"PING"}},
        ChangeCase{"no_handshake",
                   behaving([](FirmwareBehaviour& b) { b.silent = true; }),
                   acme,
                   failure(esp32_name_probe_failed),
                   {"PING"},
                   Shortened::probe},
        ChangeCase{"name_line_not_written",
                   {},
                   acme,
                   failure(app_link::esp32_name_write_failed),
                   {"PING"},
                   Shortened::none,
                   "SET_NAME:"},
        ChangeCase{"profile_line_not_written",
                   {},
                   ios,
                   failure(app_link::esp32_profile_write_failed),
                   {"PING"},
                   Shortened::none,
                   "SET_PROFILE:"},
        ChangeCase{"name_not_acknowledged",
                   answering("SET_NAME:", {"OK:PROFILE_SET"}),
                   acme,
                   failure(app_link::esp32_name_write_failed),
                   {"PING", set_acme},
                   Shortened::write},
        ChangeCase{"profile_not_acknowledged",
                   answering("SET_PROFILE:", {"OK:NAME_SET"}),
                   ios,
                   failure(app_link::esp32_profile_write_failed),
                   {"PING", "SET_PROFILE:ios"},
                   Shortened::write},
        ChangeCase{"name_refused_by_the_board",
                   {},
                   BridgeName{"Acme", ""},
                   failure(app_link::esp32_name_invalid),
                   {"PING", "SET_NAME:Acme|"}},
        ChangeCase{"name_line_too_long",
                   {},
                   BridgeName{"Acme", std::string(130, 'p')},
                   failure(app_link::esp32_name_invalid),
                   {"PING", ("SET_NAME:Acme|" + std::string(130, 'p')).substr(0, 128)}},  // the firmware keeps 128
        ChangeCase{"profile_refused_by_the_board",
                   answering("SET_PROFILE:", {"ERR:PROFILE_INVALID"}),
                   ios,
                   failure(app_link::esp32_profile_invalid),
                   {"PING", "SET_PROFILE:ios"}},
        ChangeCase{"name_not_stored",
                   behaving([](FirmwareBehaviour& b) { b.store_fails = true; }),
                   acme,
                   failure(app_link::esp32_name_store_failed),
                   {"PING", set_acme}},
        ChangeCase{"profile_not_stored",
                   behaving([](FirmwareBehaviour& b) { b.store_fails = true; }),
                   ios,
                   failure(app_link::esp32_profile_write_failed),
                   {"PING", "SET_PROFILE:ios"}},
        ChangeCase{"unknown_error_after_a_profile_change",
                   answering("SET_PROFILE:", {"ERR:BROWNOUT"}),
                   ios,
                   failure(app_link::esp32_name_write_failed),
                   {"PING", "SET_PROFILE:ios"}},
        ChangeCase{"back_as_another_board",
                   answering("SET_NAME:",
                             acknowledged_then("OK:NAME_SET", {"hid waiting", "MAC:00aabbccddee", "NAME:Acme|Pad",
                                                               "HANDSHAKE:vokta-5", "HID ready"})),
                   acme,
                   failure(esp32_name_verify_failed, "00AABBCCDDEE"),
                   {"PING", set_acme}},
        ChangeCase{"back_with_the_old_name",
                   answering("SET_NAME:", acknowledged_then("OK:NAME_SET", {"MAC:A1B2C3D4E5F6", "NAME:|Vokta",
                                                                            "HANDSHAKE:vokta-5", "HID ready"})),
                   acme,
                   failure(esp32_name_verify_failed, std::nullopt, BridgeName{"", "Vokta"}),
                   {"PING", set_acme}},
        ChangeCase{"back_with_the_name_in_other_case",
                   answering("SET_NAME:", acknowledged_then("OK:NAME_SET", {"MAC:A1B2C3D4E5F6", "NAME:ACME|Pad"})),
                   acme,
                   failure(esp32_name_verify_failed, std::nullopt, BridgeName{"ACME", "Pad"}),
                   {"PING", set_acme}},
        ChangeCase{"profile_back_as_another_board",
                   answering("SET_PROFILE:", acknowledged_then("OK:PROFILE_SET", {"MAC:00AABBCCDDEE"})),
                   ios,
                   failure(esp32_profile_verify_failed, "00AABBCCDDEE"),
                   {"PING", "SET_PROFILE:ios"}},
        ChangeCase{"back_with_the_old_profile",
                   answering("SET_PROFILE:", acknowledged_then("OK:PROFILE_SET",
                                                               {"MAC:A1B2C3D4E5F6", "NAME:|Vokta", "PROFILE:android"})),
                   ios,
                   failure(esp32_profile_verify_failed),
                   {"PING", "SET_PROFILE:ios"}},
        ChangeCase{"name_never_back",
                   answering("SET_NAME:", {"OK:NAME_SET"}),
                   acme,
                   failure(esp32_name_reenum_timeout),
                   {"PING", set_acme},
                   Shortened::verify},
        ChangeCase{"name_back_without_a_handshake",
                   answering("SET_NAME:", acknowledged_then("OK:NAME_SET", {"MAC:A1B2C3D4E5F6", "NAME:Acme|Pad",
                                                                            "HANDSHAKE:vokta-1", "HID ready"})),
                   acme,
                   failure(esp32_name_reenum_timeout),
                   {"PING", set_acme},
                   Shortened::verify},
        ChangeCase{"profile_back_without_a_hid_state",
                   answering("SET_PROFILE:", acknowledged_then("OK:PROFILE_SET", {"MAC:A1B2C3D4E5F6", "PROFILE:ios",
                                                                                  "HANDSHAKE:vokta-5"})),
                   ios,
                   failure(esp32_profile_reenum_timeout),
                   {"PING", "SET_PROFILE:ios"},
                   Shortened::verify}),
    case_names::by_name);

TEST_F(BridgeExchangesTest, AChangeOnAPortThatDoesNotOpenFailsAsAnOpenFailure) {
    start();
    const auto open_failed = describe(failure(serial_link::serial_open_failed));
    EXPECT_EQ(describe(bridge_set_name(*registry_, "/dev/no-such-port", acme)),
              describe(failure(serial_link::serial_open_not_listed)));
    ASSERT_FALSE(serial_link::claim_port(*registry_, port(), serial_link::port_busy_flashing));
    EXPECT_EQ(describe(bridge_set_profile(*registry_, port(), ios)), open_failed);
    EXPECT_EQ(describe(bridge_set_name(*registry_, port(), acme)), open_failed);
    EXPECT_TRUE(firmware_->commands().empty());
}

TEST_F(BridgeExchangesTest, ASucceededChangeLeavesTheBridgeUnderTheNewSettingsAndInAppLinkMode) {
    start();
    ASSERT_EQ(describe(bridge_set_name(*registry_, port(), acme)), describe(changed(acme)));
    ASSERT_EQ(describe(bridge_set_profile(*registry_, port(), ios)), describe(changed()));
    const auto identity = firmware_->identity();
    EXPECT_EQ(identity.manufacturer, "Acme");
    EXPECT_EQ(identity.product, "Pad");
    EXPECT_EQ(identity.profile, firmware_double::Profile::Ios);
    EXPECT_TRUE(firmware_->app_link_enabled());
    const auto name = bridge_get_name(*registry_, port());
    ASSERT_TRUE(name) << name.error();
    EXPECT_EQ(*name, std::optional<BridgeName>(acme));
}

}  // namespace
}  // namespace vokta::bridge_board
