// A USB-serial adapter on the emulated bus as a program finds it: its terminal in the serial port
// listing with the adapter's USB identity, its USB device on libusb's list, and its node opening
// the bridge firmware's pseudo-terminal, so that the firmware answers what is written there.
#include "testing/emulated_phone/serial_adapter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "pal/libusb_backend.hpp"
#include "platform/serial_port.hpp"
#include "platform/serial_port_list.hpp"
#include "testing/bridge_firmware/bridge_firmware.hpp"
#include "testing/emulated_phone/phone_on_libusb.hpp"
#include "testing/eventually.hpp"

namespace vokta::testing::emulated_phone {
namespace {

using namespace std::chrono_literals;

std::optional<platform::SerialPortListing> listed(const std::string& name) {
    const auto ports = platform::list_serial_ports();
    if (!ports) return std::nullopt;
    const auto found = std::ranges::find(*ports, name, &platform::SerialPortListing::name);
    if (found == ports->end()) return std::nullopt;
    return *found;
}

TEST(SerialAdapterTest, ItsTerminalIsListedWithTheAdaptersUsbIdentity) {
    bridge_firmware::BridgeFirmware firmware;
    const auto adapter = SerialAdapter::plug_in({.pty_path = firmware.port_path()});
    EXPECT_TRUE(adapter->port_name().starts_with("/dev/ttyUSB"));
    const auto port = listed(adapter->port_name());
    ASSERT_TRUE(port) << adapter->port_name() << " is not listed";
    EXPECT_EQ(port->kind, platform::SerialPortKind::Usb);
    ASSERT_TRUE(port->usb);
    EXPECT_EQ(port->usb->vid, 0x1A86);
    EXPECT_EQ(port->usb->pid, 0x7523);
    EXPECT_EQ(port->usb->product, "USB Serial");
}

TEST(SerialAdapterTest, ItsUsbDeviceIsOnLibusbsList) {
    bridge_firmware::BridgeFirmware firmware;
    const auto adapter = SerialAdapter::plug_in({.pty_path = firmware.port_path()});
    const auto backend = vokta_pal::libusb_backend();
    const auto device = wait_listed(*backend, adapter->platform_id(), 10s);
    ASSERT_TRUE(device) << adapter->platform_id() << " never appeared";
    EXPECT_EQ(device->vid, 0x1A86);
    EXPECT_EQ(device->pid, 0x7523);
    EXPECT_EQ(device->capability, vokta_pal::UsbCapability::Esp32Bridge);
}

TEST(SerialAdapterTest, ItsNodeOpensTheFirmwaresLine) {
    bridge_firmware::BridgeFirmware firmware;
    const auto adapter = SerialAdapter::plug_in({.pty_path = firmware.port_path()});
    auto port = platform::open_serial_port(adapter->port_name(), 921600);
    ASSERT_TRUE(port) << port.error().text;
    const std::string ping = "PING\n";
    const auto wrote = (*port)->write({reinterpret_cast<const std::uint8_t*>(ping.data()), ping.size()}, 2s);
    ASSERT_TRUE(wrote) << wrote.error().text;
    std::string answer;
    const bool answered = eventually(
        [&] {
            std::array<std::uint8_t, 256> buffer{};
            const auto got = (*port)->read(buffer, 100ms);
            if (got) answer.append(reinterpret_cast<const char*>(buffer.data()), *got);
            return answer.find("HID ready") != std::string::npos;
        },
        10s, 1ms);
    EXPECT_TRUE(answered) << "answer so far: " << answer;
    EXPECT_NE(answer.find("MAC:A1B2C3D4E5F6"), std::string::npos) << answer;
}

TEST(SerialAdapterTest, APulledAdapterLeavesTheListing) {
    bridge_firmware::BridgeFirmware firmware;
    auto adapter = SerialAdapter::plug_in({.pty_path = firmware.port_path()});
    const std::string name = adapter->port_name();
    ASSERT_TRUE(listed(name));
    adapter.reset();
    EXPECT_FALSE(listed(name));
}

}  // namespace
}  // namespace vokta::testing::emulated_phone
