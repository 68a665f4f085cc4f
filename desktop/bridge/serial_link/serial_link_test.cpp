#include "desktop/bridge/serial_link/serial_link.hpp"

#include <cerrno>
#include <condition_variable>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log/testing.hpp"
#include "desktop/bridge/app_link/link_commands.hpp"
#include "testing/bridge_firmware/bridge_firmware.hpp"
#include "testing/eventually.hpp"

namespace vokta::serial_link {
namespace {

using namespace std::chrono_literals;
using vokta::testing::eventually;
using vokta::testing::bridge_firmware::BridgeFirmware;

// A port with nothing to say: reads wait until their time-out or a cancel, writes take
// everything. Counts how often it was cancelled and whether it is still held open.
class QuietPort final : public platform::SerialPort {
public:
    struct Tally {
        std::mutex mutex;
        int opened = 0;
        int closed = 0;
    };
    explicit QuietPort(std::shared_ptr<Tally> tally) : tally_(std::move(tally)) {
        const std::scoped_lock lock(tally_->mutex);
        ++tally_->opened;
    }
    ~QuietPort() override {
        const std::scoped_lock lock(tally_->mutex);
        ++tally_->closed;
    }

    platform::Result<std::size_t> read(std::span<std::uint8_t>, std::chrono::milliseconds timeout) override {
        std::unique_lock lock(mutex_);
        const auto seen = cancels_;
        if (woken_.wait_for(lock, timeout, [&] { return cancels_ != seen; })) {
            return std::unexpected(platform::os_error(ECANCELED));
        }
        return 0;
    }
    platform::Result<std::size_t> write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds) override {
        return bytes.size();
    }
    platform::Result<void> flush() override { return {}; }
    platform::Result<void> set_dtr(bool) override { return {}; }
    platform::Result<void> set_rts(bool) override { return {}; }
    void cancel() override {
        {
            const std::scoped_lock lock(mutex_);
            ++cancels_;
        }
        woken_.notify_all();
    }

private:
    std::shared_ptr<Tally> tally_;
    std::mutex mutex_;
    std::condition_variable woken_;
    int cancels_ = 0;
};

// Ports by name: the listed ones open as quiet ports unless told to fail.
struct FakePorts {
    std::shared_ptr<QuietPort::Tally> tally = std::make_shared<QuietPort::Tally>();
    std::vector<std::string> listed{"/dev/ttyUSB0", "/dev/ttyUSB1"};
    std::shared_ptr<std::atomic<bool>> failing = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> failure = std::make_shared<std::atomic<int>>(EBUSY);
    // Stable names and the listed port each stands for.
    std::map<std::string, std::string, std::less<>> stable{
        {"/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0", "/dev/ttyUSB0"}};
    std::shared_ptr<std::vector<std::pair<std::string, std::uint32_t>>> opens =
        std::make_shared<std::vector<std::pair<std::string, std::uint32_t>>>();

    LinkEnvironment environment() const {
        LinkEnvironment environment;
        environment.open_port = [tally = tally, failing = failing, failure = failure, opens = opens](
                                    std::string_view name,
                                    std::uint32_t baud) -> platform::Result<std::unique_ptr<platform::SerialPort>> {
            opens->emplace_back(std::string(name), baud);
            if (*failing) {
                return std::unexpected(platform::os_error(*failure));
            }
            return std::make_unique<QuietPort>(tally);
        };
        environment.port_listed = [listed = listed](std::string_view name) {
            return std::ranges::find(listed, name) != listed.end();
        };
        environment.resolve_port = [listed = listed,
                                    stable = stable](std::string_view name) -> std::optional<std::string> {
            if (std::ranges::find(listed, name) != listed.end()) return std::string(name);
            const auto found = stable.find(name);
            return found == stable.end() ? std::nullopt : std::optional(found->second);
        };
        return environment;
    }
    int open_ports() const {
        const std::scoped_lock lock(tally->mutex);
        return tally->opened - tally->closed;
    }
};

TEST(BridgeLinkRegistry, OpeningAPortTwiceGivesTheSameLinkAndAnotherPortReplacesIt) {
    FakePorts ports;
    BridgeLinkRegistry registry(ports.environment());

    const auto first = open_bridge_port(registry, "/dev/ttyUSB0");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*ports.opens, (std::vector<std::pair<std::string, std::uint32_t>>{{"/dev/ttyUSB0", 921600}}));
    const auto again = open_bridge_port(registry, "/dev/ttyUSB0");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get(), first->get());
    EXPECT_EQ(ports.opens->size(), 1u);
    EXPECT_EQ(link_for_port(registry, "/dev/ttyUSB0"), *first);
    EXPECT_EQ(link_for_port(registry, "/dev/ttyUSB1"), nullptr);

    const auto other = open_bridge_port(registry, "/dev/ttyUSB1");
    ASSERT_TRUE(other);
    EXPECT_NE(other->get(), first->get());
    // The first link ended before the second opened: its threads are gone and its port closed.
    EXPECT_FALSE((*first)->state->open);
    EXPECT_TRUE((*first)->writer->stopped());
    EXPECT_EQ((*first)->port_slot->get(), nullptr);
    EXPECT_EQ(ports.open_ports(), 1);
    EXPECT_EQ(current_link(registry), *other);

    close_active(registry);
    EXPECT_EQ(current_link(registry), nullptr);
    EXPECT_EQ(ports.open_ports(), 0);
}

TEST(BridgeLinkRegistry, AClaimedPortIsNotOpened) {
    FakePorts ports;
    BridgeLinkRegistry registry(ports.environment());
    log::testing::CapturedLog log;

    EXPECT_EQ(claim_port(registry, "/dev/ttyUSB0", port_busy_flashing), std::nullopt);
    const auto refused = open_bridge_port(registry, "/dev/ttyUSB0");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "port_busy_flashing");
    EXPECT_TRUE(ports.opens->empty());
    const auto event = log.find("refusing to open the bridge port: it is claimed");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->level, log::Level::Warn);
    EXPECT_EQ(event->field("code"), "port_busy_flashing");
    EXPECT_EQ(event->field("port"), "/dev/ttyUSB0");

    // Another port is free; the same port keeps its holder.
    EXPECT_TRUE(open_bridge_port(registry, "/dev/ttyUSB1"));
    EXPECT_EQ(claim_port(registry, "/dev/ttyUSB0", port_busy_diagnostic), "port_busy_flashing");
    EXPECT_EQ(claim_for(registry, "/dev/ttyUSB0"), "port_busy_flashing");
    // A claim of another port replaces it.
    EXPECT_EQ(claim_port(registry, "/dev/ttyUSB1", port_busy_diagnostic), std::nullopt);
    EXPECT_EQ(claim_for(registry, "/dev/ttyUSB0"), std::nullopt);
    EXPECT_EQ(claim_for(registry, "/dev/ttyUSB1"), "port_busy_diagnostic");
    release_claim(registry);
    EXPECT_EQ(claim_for(registry, "/dev/ttyUSB1"), std::nullopt);
    EXPECT_TRUE(open_bridge_port(registry, "/dev/ttyUSB0"));
}

TEST(BridgeLinkRegistry, OnlyThisMachinesSerialPortsAreOpened) {
    FakePorts ports;
    BridgeLinkRegistry registry(ports.environment());
    log::testing::CapturedLog log;

    for (const auto* name : {"/etc/passwd", "../ttyUSB0", "COM3", ""}) {
        const auto refused = open_bridge_port(registry, name);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error(), "serial_open_failed: not_listed");
    }
    EXPECT_TRUE(ports.opens->empty());
    EXPECT_TRUE(log.find_containing("overlapped serial open failed"));
    EXPECT_EQ(current_link(registry), nullptr);
}

TEST(BridgeLinkRegistry, AFailedOpenStoresNoLinkAndNamesTheSystemError) {
    FakePorts ports;
    *ports.failing = true;
    BridgeLinkRegistry registry(ports.environment());
    log::testing::CapturedLog log;

    const auto failed = open_bridge_port(registry, "/dev/ttyUSB0");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "serial_open_failed: busy");
    EXPECT_EQ(current_link(registry), nullptr);
    const auto event = log.find_containing("overlapped serial open failed: ");
    ASSERT_TRUE(event);
    EXPECT_NE(event->message.find(std::strerror(EBUSY)), std::string::npos) << event->message;
}

// The user is told what to do about a port that would not open: join its group, close the
// program that holds it, or pick another port.
TEST(BridgeLinkRegistry, AnOpenFailureNamesItsCause) {
    struct Case {
        int error;
        std::string_view code;
    };
    for (const Case c : {Case{EACCES, "serial_open_failed: permission_denied"},
                         Case{EPERM, "serial_open_failed: permission_denied"}, Case{EBUSY, "serial_open_failed: busy"},
                         Case{ENOENT, "serial_open_failed"}, Case{EIO, "serial_open_failed"}}) {
        FakePorts ports;
        *ports.failing = true;
        *ports.failure = c.error;
        BridgeLinkRegistry registry(ports.environment());
        const auto failed = open_bridge_port(registry, "/dev/ttyUSB0");
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), c.code) << std::strerror(c.error);
    }
}

// A stable name stands for its listed port everywhere: the same link, the same claim, and the
// device is what is opened.
TEST(BridgeLinkRegistry, AStableNameIsItsListedPort) {
    FakePorts ports;
    BridgeLinkRegistry registry(ports.environment());
    const std::string by_id = "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0";

    const auto link = open_bridge_port(registry, by_id);
    ASSERT_TRUE(link) << link.error();
    EXPECT_EQ((*link)->port, "/dev/ttyUSB0");
    ASSERT_EQ(ports.opens->size(), 1U);
    EXPECT_EQ(ports.opens->front().first, "/dev/ttyUSB0") << "the device is opened, not the link";
    EXPECT_EQ(*open_bridge_port(registry, "/dev/ttyUSB0"), *link);
    EXPECT_EQ(link_for_port(registry, by_id), *link);
    EXPECT_EQ(ports.opens->size(), 1U);

    EXPECT_EQ(claim_port(registry, by_id, port_busy_flashing), std::nullopt);
    EXPECT_EQ(claim_for(registry, "/dev/ttyUSB0"), "port_busy_flashing");
    const auto refused = open_bridge_port(registry, "/dev/ttyUSB0");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "port_busy_flashing");
    release_claim(registry);

    const auto unknown = open_bridge_port(registry, "/dev/serial/by-id/usb-unplugged-if00-port0");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "serial_open_failed: not_listed");
}

TEST(BridgeLinkRegistry, AReleasedLinkIsResumedAndAFailedResumeKeepsItForTheNextTry) {
    FakePorts ports;
    BridgeLinkRegistry registry(ports.environment());
    log::testing::CapturedLog log;
    const auto link = *open_bridge_port(registry, "/dev/ttyUSB0");
    link->state->applink_armed = true;

    release_for_baud_scan(*link);
    EXPECT_TRUE(log.find("serial link released for baud scan"));
    EXPECT_EQ(link->port_slot->get(), nullptr);
    EXPECT_FALSE(link->state->applink_armed);
    EXPECT_EQ(ports.open_ports(), 0);
    // The writer runs on and says why nothing is written.
    const auto suspended = link->writer->enqueue_write(WriteClass::control, {'X', '\n'});
    ASSERT_FALSE(suspended);
    EXPECT_EQ(suspended.error().message, "serial link suspended");
    EXPECT_FALSE(link->writer->stopped());

    *ports.failing = true;
    const auto failed = open_bridge_port(registry, "/dev/ttyUSB0");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "serial_open_failed: busy");
    EXPECT_EQ(current_link(registry), link);

    *ports.failing = false;
    const auto resumed = open_bridge_port(registry, "/dev/ttyUSB0");
    ASSERT_TRUE(resumed);
    EXPECT_EQ(*resumed, link);
    EXPECT_TRUE(link->state->open);
    EXPECT_NE(link->port_slot->get(), nullptr);
    EXPECT_TRUE(log.find("serial link resumed"));
    EXPECT_TRUE(link->writer->enqueue_write(WriteClass::control, {'X', '\n'}));

    suspend_for_flashing(*link);
    EXPECT_TRUE(log.find("serial link suspended for flashing"));
    EXPECT_TRUE(resume(*link));
    EXPECT_TRUE(resume(*link));
    EXPECT_EQ(ports.open_ports(), 1);
}

TEST(BridgeLinkRegistry, ALinkWhoseReaderEndedIsReplaced) {
    FakePorts ports;
    BridgeLinkRegistry registry(ports.environment());
    const auto dead = *open_bridge_port(registry, "/dev/ttyUSB0");
    dead->state->open = false;

    const auto fresh = open_bridge_port(registry, "/dev/ttyUSB0");
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->get(), dead.get());
    EXPECT_TRUE(dead->writer->stopped());
    EXPECT_EQ(link_for_port(registry, "/dev/ttyUSB0"), *fresh);
}

TEST(BridgeLinkRegistry, ReleasingTheTouchClampRestoresTheCadenceOnlyWhenEngaged) {
    FakePorts ports;
    BridgeLinkRegistry registry(ports.environment());
    const auto link = *open_bridge_port(registry, "/dev/ttyUSB0");
    log::testing::CapturedLog log;

    link->state->touch_cadence_hz = 200;
    release_touch_clamp(*link);
    EXPECT_EQ(link->state->touch_cadence_hz, 200u);
    EXPECT_FALSE(log.find("released ESP32 touch move clamp on request"));

    {
        const std::scoped_lock lock(link->state->clamp_mutex);
        link->state->clamp.engaged = true;
        link->state->clamp.lossy_windows = 2;
        link->state->clamp.clean_windows = 1;
    }
    release_touch_clamp(*link);
    EXPECT_EQ(link->state->touch_cadence_hz, 500u);
    EXPECT_FALSE(link->state->clamp.engaged);
    EXPECT_EQ(link->state->clamp.lossy_windows, 0u);
    EXPECT_EQ(link->state->clamp.clean_windows, 1u);
    const auto event = log.find("released ESP32 touch move clamp on request");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->field("to_hz"), "500");
}

// The bridge firmware on a pseudo-terminal: a real port, real threads.
LinkEnvironment pty_environment(const std::string& path) {
    auto environment = system_link_environment();
    environment.port_listed = [path](std::string_view name) { return name == path; };
    return environment;
}

TEST(BridgeLinkOnPty, AResumedLinkForgetsTheBridgeUntilItAnswersAgain) {
    BridgeFirmware firmware;
    BridgeLinkRegistry registry(pty_environment(firmware.port_path()));
    const auto link = *open_bridge_port(registry, firmware.port_path());

    ASSERT_TRUE(link->writer->enqueue_write(WriteClass::control, app_link::ping_command(), true));
    ASSERT_TRUE(eventually([&] { return peer_status(*link).hid_connected == HidConnected::yes; }));
    EXPECT_EQ(peer_status(*link).fw_proto, 5u);
    EXPECT_EQ(peer_status(*link).mac, "A1B2C3D4E5F6");
    EXPECT_EQ(link->state->handshake_counter, 1u);

    release_for_baud_scan(*link);
    ASSERT_TRUE(open_bridge_port(registry, firmware.port_path()));
    const auto fresh = peer_status(*link);
    EXPECT_EQ(fresh.fw_proto, std::nullopt);
    EXPECT_EQ(fresh.mac, std::nullopt);
    EXPECT_EQ(fresh.hid_connected, HidConnected::not_reported);
    EXPECT_EQ(fresh.session_epoch, 0u);
    EXPECT_EQ(link->state->raw_receive_preview(), RawReceivePreview{});

    ASSERT_TRUE(link->writer->enqueue_write(WriteClass::control, app_link::ping_command(), true));
    ASSERT_TRUE(eventually([&] { return peer_status(*link).hid_connected == HidConnected::yes; }));
    // The handshake counter goes on counting across the resume.
    EXPECT_EQ(peer_status(*link).handshake_seq, 2u);
}

TEST(TransportDescription, NamesTheRouteTheHidTransportAndTheLink) {
    FakePorts ports;
    BridgeLinkRegistry registry(ports.environment());
    const SteadyTime now = platform::system_monotonic_clock().now();

    EXPECT_EQ(describe_transport("lan", std::nullopt, nullptr, now), "link route=lan hid=none serial=absent");
    EXPECT_EQ(describe_transport("esp32Usb", HidBridgeInfo{"serial", "/dev/ttyUSB0"}, nullptr, now),
              "link route=esp32Usb hid=serial:/dev/ttyUSB0 serial=absent");
    EXPECT_EQ(describe_transport("lan", HidBridgeInfo{"aoa", std::nullopt}, nullptr, now),
              "link route=lan hid=aoa serial=absent");

    const auto link = *open_bridge_port(registry, "/dev/ttyUSB0");
    const auto created = peer_status(*link).updated_at;
    EXPECT_EQ(describe_transport("lan", std::nullopt, link.get(), created + 1500ms),
              "link route=lan hid=none serialPort=/dev/ttyUSB0 alive=true suspended=false fwProto=None fwVer=None "
              "hidProfile=None hidReady=None hidEpoch=0 applinkArmed=false supportsApplink=false boardId=None "
              "snapshotAgeMs=1500 snapshotFresh=true");

    {
        const std::scoped_lock lock(link->state->peer_mutex);
        auto& peer = link->state->peer;
        peer.fw_proto = 4;
        peer.version = "1.\"2\\";
        peer.ios_profile = IosProfile::ios;
        peer.hid_connected = HidConnected::no;
        peer.session_epoch = 3;
        peer.mac = "A1B2C3D4E5F6";
    }
    link->state->applink_armed = true;
    release_for_baud_scan(*link);
    EXPECT_EQ(describe_transport("esp32Usb", std::nullopt, link.get(), created + 12s),
              "link route=esp32Usb hid=none serialPort=/dev/ttyUSB0 alive=false suspended=true fwProto=Some(4) "
              "fwVer=Some(\"1.\\\"2\\\\\") hidProfile=Some(\"ios\") hidReady=Some(false) hidEpoch=3 "
              "applinkArmed=false supportsApplink=true boardId=Some(\"A1B2C3D4E5F6\") snapshotAgeMs=12000 "
              "snapshotFresh=false");
}

}  // namespace
}  // namespace vokta::serial_link
