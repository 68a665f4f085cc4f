// HID sessions on the bridge firmware over a pseudo-terminal, started as the web app starts them:
// transport "serial" and the bridge's port.
#include "desktop/usb/hid_session/serial_opener.hpp"

#include <gtest/gtest.h>

#include "desktop/bridge/serial_link/testing/bridge_on_pty.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "desktop/usb/hid_transport/serial_hid_transport.hpp"
#include "testing/bridge_firmware/bridge_firmware.hpp"
#include "testing/eventually.hpp"

namespace vokta::hid_session {
namespace {

using namespace std::chrono_literals;
namespace firmware_double = testing::bridge_firmware;
using Bytes = std::vector<std::uint8_t>;
using vokta::hid::HidDeviceKind;

constexpr auto answer_wait = 10s;

Bytes lifted_frame() {
    Bytes frame(ios_frame_size, 0);
    for (std::uint8_t contact = 0; contact < 10; ++contact)
        frame[contact * 5U] = static_cast<std::uint8_t>(contact << 4);
    return frame;
}

class SerialSessionTest : public ::testing::Test {
protected:
    void start_bridge(firmware_double::FirmwareBehaviour behaviour = {}) {
        firmware_ = std::make_unique<firmware_double::BridgeFirmware>(std::move(behaviour));
        registry_ = serial_link::testing::registry_for(*firmware_);
        const auto link = serial_link::testing::answered_link(*registry_, *firmware_);
        ASSERT_TRUE(link) << link.error();

        SessionServices services;
        services.open_serial = serial_opener(registry_);
        services.emit_event = [this](std::string_view name, const json::Value&) -> std::optional<std::string> {
            const std::scoped_lock lock(mutex_);
            events_.emplace_back(name);
            return std::nullopt;
        };
        state_ = std::make_shared<HidSessionState>(std::move(services));
    }
    void start_ios_bridge(firmware_double::HidState hid = firmware_double::HidState::Ready) {
        firmware_double::FirmwareBehaviour behaviour;
        behaviour.identity.profile = firmware_double::Profile::Ios;
        behaviour.hid = hid;
        start_bridge(std::move(behaviour));
    }

    HidSessionStartArgs args() const {
        HidSessionStartArgs a;
        a.devices = {HidDeviceKind::Touch, HidDeviceKind::Keyboard};
        a.transport = TransportChoice{TransportKind::serial, firmware_->port_path()};
        return a;
    }

    [[nodiscard]] std::vector<firmware_double::HidReport> reports_when(std::size_t count) const {
        (void)testing::eventually([&] { return firmware_->hid_reports().size() >= count; }, answer_wait);
        return firmware_->hid_reports();
    }

    std::unique_ptr<firmware_double::BridgeFirmware> firmware_;
    std::shared_ptr<serial_link::BridgeLinkRegistry> registry_;
    std::shared_ptr<HidSessionState> state_;
    std::mutex mutex_;
    std::vector<std::string> events_;
};

TEST_F(SerialSessionTest, AnAndroidBridgeSessionSendsItsReportsAndHasNoIosPath) {
    start_bridge();
    ASSERT_TRUE(state_->start_session(args()));
    const auto info = state_->bridge_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->transport_kind, "serial");
    EXPECT_EQ(info->serial_port, firmware_->port_path());
    EXPECT_EQ(state_->ios_submit_handle(), std::unexpected(std::string("ios_profile_not_ready")));

    const Bytes touch{1, 0, 0x10, 0x27, 0, 0, 0x20, 0x4E, 0, 0, 1};
    ASSERT_TRUE(state_->send_direct(touch_report_kind, touch));
    const auto reports = reports_when(1);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].kind, touch_report_kind);
    EXPECT_EQ(reports[0].report, touch);
    state_->stop_command();
    EXPECT_FALSE(state_->is_active());
    // The link lives on for the bridge's other users.
    EXPECT_NE(serial_link::link_for_port(*registry_, firmware_->port_path()), nullptr);
}

TEST_F(SerialSessionTest, AnIosBridgeSessionTakesFramesOfItsGenerationAndLiftsEverythingWhenStopped) {
    start_ios_bridge();
    ASSERT_TRUE(state_->start_session(args()));
    const auto session = state_->ios_submit_handle();
    ASSERT_TRUE(session) << session.error();

    Bytes pressed = lifted_frame();
    pressed[10] = 0x21;  // contact 2 down
    pressed[11] = 0x34;
    ASSERT_TRUE(state_->send_ios(*session, pressed));
    EXPECT_EQ(reports_when(1).back().report, pressed);

    state_->stop_command();
    // The worker's last word: the last frame with every contact lifted, contact 2 where it was.
    Bytes lifted = lifted_frame();
    lifted[10] = 0x20;
    lifted[11] = 0x34;
    const auto reports = reports_when(2);
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[1].kind, touch_report_kind);
    EXPECT_EQ(reports[1].report, lifted);
    const std::scoped_lock lock(mutex_);
    EXPECT_TRUE(events_.empty());
}

TEST_F(SerialSessionTest, AnIosSessionIsNoLongerReadyOnceTheBridgeReenumerated) {
    start_ios_bridge();
    ASSERT_TRUE(state_->start_session(args()));
    const auto session = state_->ios_submit_handle();
    ASSERT_TRUE(session) << session.error();
    firmware_->reenumerate();
    EXPECT_TRUE(testing::eventually([&] { return !state_->ios_submit_handle(); }, answer_wait));
    EXPECT_EQ(state_->ios_submit_handle(), std::unexpected(std::string("ios_session_not_ready")));
    state_->stop_command();
}

TEST_F(SerialSessionTest, AStartTheBridgeRefusesLeavesNoSession) {
    struct Case {
        std::string name;
        std::function<void()> bridge;
        std::string error;
    };
    const Case cases[] = {
        {"iOS bridge waiting for the phone", [this] { start_ios_bridge(firmware_double::HidState::Waiting); },
         std::string(hid_transport::ios_profile_not_ready)},
        {"port claimed for flashing",
         [this] {
             start_bridge();
             ASSERT_FALSE(serial_link::claim_port(*registry_, firmware_->port_path(), serial_link::port_busy_flashing));
         },
         std::string(serial_link::port_busy_flashing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.bridge();
        const auto started = state_->start_session(args());
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), c.error);
        EXPECT_FALSE(state_->is_active());
        EXPECT_TRUE(firmware_->hid_reports().empty());
    }
}

TEST_F(SerialSessionTest, WithoutTheBridgeLinksASerialStartFails) {
    start_bridge();
    state_ = std::make_shared<HidSessionState>(SessionServices{});
    const auto started = state_->start_session(args());
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "serial_open_failed");
}

}  // namespace
}  // namespace vokta::hid_session
