// The bridge's serial transport against the bridge firmware on a pseudo-terminal: the real link
// with its reader and writer threads.
#include "desktop/usb/hid_transport/serial_hid_transport.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/bridge/serial_link/link_ops.hpp"
#include "desktop/bridge/serial_link/testing/bridge_on_pty.hpp"
#include "desktop/usb/hid_transport/move_slack.hpp"
#include "platform/environment.hpp"
#include "testing/bridge_firmware/bridge_firmware.hpp"
#include "testing/case_names.hpp"
#include "testing/eventually.hpp"

namespace vokta::hid_transport {
namespace {

using namespace std::chrono_literals;
namespace firmware_double = testing::bridge_firmware;
using Bytes = std::vector<std::uint8_t>;
using vokta::hid::HidDeviceKind;

constexpr auto answer_wait = 10s;
constexpr std::uint16_t touch_kind = 3;
const std::vector<HidDeviceKind> all_kinds{HidDeviceKind::Keyboard, HidDeviceKind::Mouse, HidDeviceKind::Touch};

// The move-slack experiment is read once per process; this program reads it with the switch on,
// before any test runs.
class SlackSwitchOn final : public ::testing::Environment {
public:
    void SetUp() override {
        const platform::ScopedEnvironment scope(std::make_shared<platform::MapEnvironment>(
            platform::MapEnvironment{{std::string(move_slack_env_var), "1"}}));
        ASSERT_TRUE(move_slack_enabled());
    }
};
[[maybe_unused]] ::testing::Environment* const slack_switch_on = ::testing::AddGlobalTestEnvironment(new SlackSwitchOn);

TEST(SerialMovePace, FollowsTheLinksRateWithSlackOnlyForAndroidAtFullRate) {
    struct Case {
        std::uint32_t rate;
        bool ios;
        bool slack_switch;
        MovePace pace;
    };
    const Case cases[] = {
        {500, false, true, {2ms, 500us}},       {500, false, false, {2ms, 0ns}}, {500, true, true, {2ms, 0ns}},
        {250, false, true, {4ms, 0ns}},         {250, true, false, {4ms, 0ns}},  {1000, false, true, {1ms, 250us}},
        {333, false, true, {3'003'003ns, 0ns}},  // whole nanoseconds, below full rate
        {100, false, true, {4ms, 0ns}},          // never slower than 250 a second
        {0, false, true, {4ms, 0ns}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + (c.ios ? " ios" : " android") + (c.slack_switch ? " slack" : ""));
        EXPECT_EQ(serial_move_pace(c.rate, c.ios, c.slack_switch), c.pace);
    }
}

class SerialTransportOnBridge : public ::testing::Test {
protected:
    // The bridge on its port, its link open and its handshake and HID state read.
    void start(firmware_double::FirmwareBehaviour behaviour = {}) {
        link_.reset();
        registry_.reset();
        firmware_ = std::make_unique<firmware_double::BridgeFirmware>(std::move(behaviour));
        registry_ = serial_link::testing::registry_for(*firmware_);
        auto opened = serial_link::testing::answered_link(*registry_, *firmware_);
        ASSERT_TRUE(opened) << opened.error();
        link_ = std::move(*opened);
    }
    void start_ios() {
        firmware_double::FirmwareBehaviour behaviour;
        behaviour.identity.profile = firmware_double::Profile::Ios;
        start(std::move(behaviour));
    }

    [[nodiscard]] const std::string& port() const { return firmware_->port_path(); }
    std::expected<std::unique_ptr<SerialHidTransport>, std::string> open() {
        return open_serial(*registry_, port(), all_kinds);
    }
    // The reports the firmware has decoded, once there are `count` of them.
    [[nodiscard]] std::vector<firmware_double::HidReport> reports_when(std::size_t count) const {
        (void)testing::eventually([&] { return firmware_->hid_reports().size() >= count; }, answer_wait);
        return firmware_->hid_reports();
    }
    void clamp_to_250() const { link_->state->touch_cadence_hz.store(250); }

    std::unique_ptr<firmware_double::BridgeFirmware> firmware_;
    std::shared_ptr<serial_link::BridgeLinkRegistry> registry_;
    std::shared_ptr<serial_link::SerialLink> link_;
};

struct ModeCase {
    std::string name;
    std::optional<firmware_double::Profile> profile;
    std::uint32_t protocol = 5;
    firmware_double::HidState hid = firmware_double::HidState::Ready;
    // The mode the transport opens in, or the open's error.
    std::expected<bool, std::string> ios_mode;
    friend void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }
};

class SerialTransportMode : public SerialTransportOnBridge, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(SerialTransportMode, TheBridgesProfileAndReadinessDecideTheMode) {
    const ModeCase& c = GetParam();
    firmware_double::FirmwareBehaviour behaviour;
    behaviour.identity.profile = c.profile;
    behaviour.identity.protocol = c.protocol;
    behaviour.hid = c.hid;
    start(std::move(behaviour));
    clamp_to_250();

    auto transport = open();
    // Every open starts the load clamp over, also one that is refused.
    EXPECT_EQ(link_->state->touch_cadence_hz.load(), serial_link::default_touch_cadence_hz);
    if (!c.ios_mode) {
        ASSERT_FALSE(transport);
        EXPECT_EQ(transport.error(), c.ios_mode.error());
        return;
    }
    ASSERT_TRUE(transport) << transport.error();
    EXPECT_EQ((*transport)->ios_mode(), *c.ios_mode);
    EXPECT_EQ((*transport)->link(), link_) << "the open link of the port is reused";
    EXPECT_EQ((*transport)->session_generation(), serial_link::peer_status(*link_).session_epoch);
}

INSTANTIATE_TEST_SUITE_P(
    Bridges, SerialTransportMode,
    ::testing::Values(ModeCase{"android", firmware_double::Profile::Android, 5, firmware_double::HidState::Ready,
                               false},
                      ModeCase{"android_hid_waiting_old_protocol", firmware_double::Profile::Android, 2,
                               firmware_double::HidState::Waiting, false},
                      ModeCase{"no_profile_line", std::nullopt, 4, firmware_double::HidState::Waiting, false},
                      ModeCase{"ios_ready", firmware_double::Profile::Ios, 5, firmware_double::HidState::Ready, true},
                      ModeCase{"ios_protocol_4", firmware_double::Profile::Ios, 4, firmware_double::HidState::Ready,
                               std::unexpected(std::string(ios_profile_not_ready))},
                      ModeCase{"ios_hid_waiting", firmware_double::Profile::Ios, 5, firmware_double::HidState::Waiting,
                               std::unexpected(std::string(ios_profile_not_ready))}),
    case_names::by_name);

TEST_F(SerialTransportOnBridge, ALinkWhoseReaderEndedOpensForAndroidButNotForIos) {
    struct Case {
        std::optional<firmware_double::Profile> profile;
        std::expected<bool, std::string> ios_mode;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {firmware_double::Profile::Android, false},
        {firmware_double::Profile::Ios, std::unexpected(std::string(ios_profile_not_ready))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile ? (*c.profile == firmware_double::Profile::Ios ? "ios" : "android") : "no profile");
        firmware_double::FirmwareBehaviour behaviour;
        behaviour.identity.profile = c.profile;
        start(std::move(behaviour));
        serial_link::close_link(*link_);
        ASSERT_FALSE(link_->state->open.load());

        auto transport = open_serial_on(link_);
        ASSERT_EQ(transport.has_value(), c.ios_mode.has_value());
        if (transport) {
            EXPECT_FALSE((*transport)->ios_mode());
        } else {
            EXPECT_EQ(transport.error(), c.ios_mode.error());
        }
    }
}

TEST_F(SerialTransportOnBridge, APortTheLinkCannotTakeAnswersTheLinksErrorUnchanged) {
    start();
    struct Case {
        std::string name;
        std::optional<std::string_view> claim;
        std::string port;
        std::string error;
    };
    const Case cases[] = {
        {"claimed for flashing", serial_link::port_busy_flashing, port(), std::string(serial_link::port_busy_flashing)},
        {"claimed by the probe", serial_link::port_busy_diagnostic, port(),
         std::string(serial_link::port_busy_diagnostic)},
        // Last: opening another port closes the link of this one.
        {"not a serial port of this machine", std::nullopt, "/dev/null",
         std::string(serial_link::serial_open_not_listed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.claim) {
            ASSERT_FALSE(serial_link::claim_port(*registry_, c.port, *c.claim));
        }
        auto transport = open_serial(*registry_, c.port, all_kinds);
        serial_link::release_claim(*registry_);
        ASSERT_FALSE(transport);
        EXPECT_EQ(transport.error(), c.error);
    }
}

TEST_F(SerialTransportOnBridge, MovePaceFollowsTheLoadClampAndKeepsSlackFromIos) {
    struct Case {
        bool ios;
        std::uint32_t rate;
        MovePace pace;
    };
    const Case cases[] = {
        {false, 500, {2ms, 500us}},
        {false, 250, {4ms, 0ns}},
        {true, 500, {2ms, 0ns}},
        {true, 250, {4ms, 0ns}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + (c.ios ? " ios" : " android"));
        c.ios ? start_ios() : start();
        auto transport = open();
        ASSERT_TRUE(transport) << transport.error();
        ASSERT_EQ((*transport)->ios_mode(), c.ios);
        link_->state->touch_cadence_hz.store(c.rate);
        EXPECT_EQ((*transport)->move_pace(), c.pace);
    }
}

TEST_F(SerialTransportOnBridge, AndroidReportsReachTheBridgeWithTheirKindAndBytes) {
    start();
    auto transport = open();
    ASSERT_TRUE(transport) << transport.error();
    const Bytes touch{1, 0, 0x10, 0x27, 0, 0, 0x20, 0x4E, 0, 0, 1};
    const Bytes pointer{0, 0x34, 0x12, 0x78, 0x56, 0};
    (*transport)->set_send_context(SendContext{.first_seq = 7, .last_seq = 7, .split_part = 0, .attempt = 1});
    ASSERT_TRUE((*transport)->send_report(touch_kind, touch));
    (*transport)->set_send_context(std::nullopt);
    ASSERT_TRUE((*transport)->send_report(5, pointer));  // kinds pass unchanged
    const auto reports = reports_when(2);
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0].kind, touch_kind);
    EXPECT_EQ(reports[0].report, touch);
    EXPECT_EQ(reports[1].kind, 5);
    EXPECT_EQ(reports[1].report, pointer);
}

TEST_F(SerialTransportOnBridge, RebuildIsRefusedAndCloseLeavesTheLinkToItsOtherUsers) {
    start();
    auto transport = open();
    ASSERT_TRUE(transport) << transport.error();
    EXPECT_EQ((*transport)->rebuild(), std::unexpected(std::string(recover_unsupported)));
    (*transport)->close();
    EXPECT_EQ((*transport)->link(), nullptr);
    EXPECT_EQ(serial_link::link_for_port(*registry_, port()), link_);
    EXPECT_TRUE(link_->state->open.load());
    // Nothing was written for either: the bridge still answers its next command first.
    ASSERT_TRUE(serial_link::ping(*link_, answer_wait));
    EXPECT_TRUE(firmware_->envelopes().empty());
    EXPECT_FALSE((*transport)->send_report(touch_kind, Bytes(11, 0)));
}

TEST_F(SerialTransportOnBridge, IosReportsGoOutOnlyForTheBridgesSessionAndHonourTheBoundFlag) {
    start_ios();
    auto transport = open();
    ASSERT_TRUE(transport) << transport.error();
    ASSERT_TRUE((*transport)->ios_mode());
    auto closed = std::make_shared<std::atomic<bool>>(false);
    (*transport)->bind_closed_flag(closed);

    Bytes frame(50, 0);
    for (std::uint8_t contact = 0; contact < 10; ++contact)
        frame[contact * 5U] = static_cast<std::uint8_t>(contact << 4);
    Bytes pressed = frame;
    pressed[0] = 0x01;
    ASSERT_TRUE((*transport)->send_report(touch_kind, pressed));
    EXPECT_EQ(reports_when(1).back().report, pressed);

    // Once the session's flag is set only the frame that lifts everything still goes out.
    closed->store(true);
    EXPECT_FALSE((*transport)->send_report(touch_kind, pressed));
    ASSERT_TRUE((*transport)->send_report(touch_kind, frame));
    EXPECT_EQ(reports_when(2).back().report, frame);

    // A bridge that came back on the phone's bus has another session.
    const auto before = serial_link::peer_status(*link_).session_epoch;
    firmware_->reenumerate();
    ASSERT_TRUE(testing::eventually([&] {
        const auto peer = serial_link::peer_status(*link_);
        return peer.session_epoch != before && peer.hid_connected == serial_link::HidConnected::yes;
    }));
    EXPECT_EQ((*transport)->send_report(touch_kind, frame),
              std::unexpected(HidSendError{SendClass::device_lost, std::string(ios_not_ready_text)}));
}

}  // namespace
}  // namespace vokta::hid_transport
