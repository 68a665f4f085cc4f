// The link operations against the bridge firmware on a pseudo-terminal: a real port, the real
// reader and writer threads.
#include <algorithm>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/log/testing.hpp"
#include "desktop/bridge/app_link/link_commands.hpp"
#include "desktop/bridge/serial_link/app_link_transport.hpp"
#include "desktop/bridge/serial_link/link_ops.hpp"
#include "desktop/bridge/serial_link/testing/bridge_on_pty.hpp"
#include "testing/bridge_firmware/bridge_firmware.hpp"
#include "testing/case_names.hpp"
#include "testing/eventually.hpp"

namespace vokta::serial_link {
namespace {

using namespace std::chrono_literals;
namespace firmware_double = vokta::testing::bridge_firmware;

// Long enough never to be reached by a bridge that answers.
constexpr auto answer_wait = 10s;

firmware_double::FirmwareBehaviour ignoring_applink() {
    firmware_double::FirmwareBehaviour behaviour;
    behaviour.ignores_applink = true;
    return behaviour;
}

class LinkOpsOnBridge : public ::testing::Test {
protected:
    void start(firmware_double::FirmwareBehaviour behaviour = {}) {
        firmware_ = std::make_unique<firmware_double::BridgeFirmware>(std::move(behaviour));
        auto environment = system_link_environment();
        environment.port_listed = [path = firmware_->port_path()](std::string_view name) { return name == path; };
        auto opened = open_link(environment, firmware_->port_path());
        ASSERT_TRUE(opened) << opened.error();
        link_ = std::move(*opened);
    }

    [[nodiscard]] std::size_t received(std::string_view command) const {
        const auto commands = firmware_->commands();
        return static_cast<std::size_t>(
            std::ranges::count_if(commands, [&](const auto& received) { return received.text == command; }));
    }

    // Every command written so far has reached the firmware once a later one has.
    [[nodiscard]] bool all_commands_arrived() const {
        return serial_link::testing::commands_arrived(*link_, *firmware_);
    }

    std::unique_ptr<firmware_double::BridgeFirmware> firmware_;
    std::shared_ptr<SerialLink> link_;
};

// An adapter pulled out ends whoever waits for the bridge's lines at once, however long they
// meant to wait: the ping, the app-link arming and the subscribers of lines alike.
TEST_F(LinkOpsOnBridge, APulledAdapterEndsLineWaitsAtOnce) {
    start();
    ASSERT_TRUE(ping(*link_, answer_wait));
    auto lines = link_->state->subscribers.subscribe();
    firmware_->unplug();
    const auto long_wait = std::chrono::minutes(2);
    auto pinged = std::async(std::launch::async, [&] { return ping(*link_, long_wait); });
    ASSERT_EQ(pinged.wait_for(answer_wait), std::future_status::ready) << "the ping waits out its deadline";
    EXPECT_FALSE(pinged.get());
    EXPECT_FALSE(lines.next(long_wait));
    EXPECT_TRUE(lines.ended());
    EXPECT_FALSE(arm_applink(*link_, long_wait));
    EXPECT_TRUE(vokta::testing::eventually([&] { return !link_->state->open; })) << "the link stays open";
}

TEST_F(LinkOpsOnBridge, ArmingBeforeAnyHandshakeSendsNothing) {
    start();
    EXPECT_FALSE(arm_applink(*link_, answer_wait));
    ASSERT_TRUE(all_commands_arrived());
    EXPECT_EQ(received("ENABLE_APPLINK"), 0U);
    EXPECT_FALSE(link_->state->applink_armed);
}

TEST_F(LinkOpsOnBridge, ArmingAfterAHandshakeWaitsForTheAcknowledgement) {
    start();
    log::testing::CapturedLog log;
    ASSERT_TRUE(ping(*link_, answer_wait));

    EXPECT_TRUE(arm_applink(*link_, answer_wait));
    EXPECT_TRUE(link_->state->applink_armed);
    EXPECT_TRUE(firmware_->app_link_enabled());
    const auto event = log.find("esp32 applink armed");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->level, log::Level::Info);
    EXPECT_EQ(event->field("port"), firmware_->port_path());
}

TEST_F(LinkOpsOnBridge, ABridgeThatNeverAcknowledgesLeavesTheLinkUnarmed) {
    start(ignoring_applink());
    ASSERT_TRUE(ping(*link_, answer_wait));
    EXPECT_FALSE(arm_applink(*link_, 200ms));
    EXPECT_FALSE(link_->state->applink_armed);
    ASSERT_TRUE(all_commands_arrived());
    EXPECT_EQ(received("ENABLE_APPLINK"), 1U);
}

TEST_F(LinkOpsOnBridge, AnAcknowledgementAmongOtherLinesArms) {
    start(ignoring_applink());
    ASSERT_TRUE(ping(*link_, answer_wait));
    auto armed = std::async(std::launch::async, [&] { return arm_applink(*link_, answer_wait); });
    ASSERT_TRUE(vokta::testing::eventually([&] { return received("ENABLE_APPLINK") == 1; }));
    firmware_->send_line("OK:NAME_SET");
    firmware_->send_line("  OK:APPLINK  ");
    EXPECT_TRUE(armed.get());
    EXPECT_TRUE(link_->state->applink_armed);
}

struct PingCase {
    std::string name;
    firmware_double::FirmwareBehaviour behaviour;
    HidConnected hid;
    IosProfile profile;
    friend void PrintTo(const PingCase& c, std::ostream* out) { *out << c.name; }
};

class LinkOpsPing : public LinkOpsOnBridge, public ::testing::WithParamInterface<PingCase> {};

TEST_P(LinkOpsPing, ReturnsTheBridgeAsItsHandshakeDescribesIt) {
    const auto& c = GetParam();
    start(c.behaviour);
    const auto status = ping(*link_, answer_wait);
    ASSERT_TRUE(status);
    const auto& identity = c.behaviour.identity;
    EXPECT_EQ(status->mac, identity.board_id);
    EXPECT_EQ(status->version, identity.version);
    EXPECT_EQ(status->fw_proto, identity.protocol);
    EXPECT_EQ(status->name, (BridgeName{identity.manufacturer, identity.product}));
    EXPECT_EQ(status->hid_connected, c.hid);
    EXPECT_EQ(status->ios_profile, c.profile);
    EXPECT_EQ(status->handshake_seq, 1U);
    EXPECT_EQ(received("PING"), 1U);
}

firmware_double::FirmwareBehaviour android_bridge() {
    firmware_double::FirmwareBehaviour behaviour;
    behaviour.identity.board_id = "0011AABBCCDD";
    behaviour.identity.version = "2.3.4";
    behaviour.identity.protocol = 4;
    return behaviour;
}

firmware_double::FirmwareBehaviour iphone_bridge_waiting() {
    firmware_double::FirmwareBehaviour behaviour;
    behaviour.identity.board_id = "FFEEDDCCBBAA";
    behaviour.identity.manufacturer = "Acme";
    behaviour.identity.product = "Pad";
    behaviour.identity.version = "3.0.1";
    behaviour.identity.profile = firmware_double::Profile::Ios;
    behaviour.hid = firmware_double::HidState::Waiting;
    return behaviour;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkOpsPing,
    ::testing::Values(PingCase{"android_phone_connected", android_bridge(), HidConnected::yes, IosProfile::android},
                      PingCase{"iphone_not_yet_connected", iphone_bridge_waiting(), HidConnected::no, IosProfile::ios}),
    case_names::ByName{});

TEST_F(LinkOpsOnBridge, PingRepeatsWhileTheBridgeIsSilentAndGivesUpAtTheDeadline) {
    firmware_double::FirmwareBehaviour silent;
    silent.silent = true;
    start(silent);
    // PING at the start, after 750 ms and after 1500 ms at the latest.
    EXPECT_FALSE(ping(*link_, 1600ms));
    ASSERT_TRUE(all_commands_arrived());
    EXPECT_GE(received("PING"), 2U);
    EXPECT_LE(received("PING"), 3U);
    EXPECT_EQ(link_->state->handshake_counter, 0U);
}

TEST_F(LinkOpsOnBridge, AppLinkReceiveOnALinkWhoseReaderEndedIsClosed) {
    start();
    SerialAppLinkTransport transport(link_);
    // The board is pulled out: the reader's reads fail until it gives up.
    firmware_.reset();
    ASSERT_TRUE(vokta::testing::eventually([&] { return !link_->state->open; }));
    EXPECT_EQ(transport.recv(answer_wait), std::unexpected(AppLinkError::closed()));
}

}  // namespace
}  // namespace vokta::serial_link
