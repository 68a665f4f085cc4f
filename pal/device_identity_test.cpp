#include "pal/device_identity.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vokta_pal {
namespace {

std::vector<UsbInterfaceInfo> interfaces(std::initializer_list<std::uint8_t> classes) {
    std::vector<UsbInterfaceInfo> out;
    std::uint8_t number = 0;
    for (const std::uint8_t cls : classes) {
        UsbInterfaceInfo entry;
        entry.interface_number = number++;
        entry.interface_class = cls;
        out.push_back(entry);
    }
    return out;
}

TEST(DeviceIdentity, CapabilityRule) {
    struct Case {
        const char* what;
        std::uint16_t vid;
        std::uint16_t pid;
        std::vector<UsbInterfaceInfo> interfaces;
        UsbCapability expected;
    };
    const Case cases[] = {
        {"accessory with an adb interface", 0x18D1, 0x2D01, interfaces({0xFF, 0xFF}), UsbCapability::AoaAccessory},
        {"accessory pid range end", 0x18D1, 0x2D05, {}, UsbCapability::AoaAccessory},
        {"google outside the accessory pids", 0x18D1, 0x4EE7, interfaces({0xFF}), UsbCapability::AndroidCandidate},
        {"google past the range", 0x18D1, 0x2D06, interfaces({0x08}), UsbCapability::Other},
        {"ch340 whatever its interfaces", 0x1A86, 0x7523, interfaces({0xFF}), UsbCapability::Esp32Bridge},
        {"ftdi cable", 0x0403, 0x6001, {}, UsbCapability::Esp32Bridge},
        {"silicon labs", 0x10C4, 0xEA60, {}, UsbCapability::Esp32Bridge},
        {"espressif native usb", 0x303A, 0x1001, {}, UsbCapability::Esp32Bridge},
        {"realtek ethernet excluded", 0x0BDA, 0x8153, interfaces({0xFF}), UsbCapability::Other},
        {"realtek other pid", 0x0BDA, 0x8150, interfaces({0xFF}), UsbCapability::AndroidCandidate},
        {"excluded card reader", 0x04F9, 0x0367, interfaces({0x00}), UsbCapability::Other},
        {"phone by mtp", 0x04E8, 0x6860, interfaces({0x06}), UsbCapability::AndroidCandidate},
        {"phone by cdc data", 0x12D1, 0x107E, interfaces({0x03, 0x0A}), UsbCapability::AndroidCandidate},
        {"mass storage", 0x0781, 0x5581, interfaces({0x08}), UsbCapability::Other},
        {"no interfaces", 0x046D, 0xC52B, {}, UsbCapability::Other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_capability(c.vid, c.pid, c.interfaces), c.expected) << c.what;
    }
}

TEST(DeviceIdentity, PlatformIds) {
    struct Case {
        std::uint8_t bus;
        std::uint8_t address;
        std::vector<std::uint8_t> ports;
        const char* expected;
    };
    const Case cases[] = {
        {1, 12, {2, 1}, "bus-001/addr-012/port-2.1"},
        {2, 3, {}, "bus-002/addr-003"},
        {255, 127, {1}, "bus-255/addr-127/port-1"},
        {1, 4, {1, 2, 3, 4, 5, 6, 7, 8}, "bus-001/addr-004/port-1.2.3.4.5.6.7"},
        {3, 100, {10, 15}, "bus-003/addr-100/port-10.15"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_platform_id(c.bus, c.address, c.ports), c.expected);
    }
}

TEST(DeviceIdentity, ReleaseNumberAndHardwareId) {
    EXPECT_EQ(bcd_device_value(0x0223), 0x0223);
    EXPECT_EQ(bcd_device_value(0x1234), 0x0C34);
    EXPECT_EQ(bcd_device_value(0x0000), 0);
    EXPECT_EQ(bcd_device_value(0x9999), (10 * 9 + 9) * 256 + 16 * 9 + 9);
    EXPECT_EQ(interface_hardware_id(0x18D1, 0x2D01, 0), "USB\\VID_18D1&PID_2D01&MI_00");
    EXPECT_EQ(interface_hardware_id(0x04e8, 0x6860, 0x1b), "USB\\VID_04E8&PID_6860&MI_1B");
}

}  // namespace
}  // namespace vokta_pal
