// The USB diagnosis report against goldens: device and interface lines, the absent strings, the
// accessory-mode range and the recommendation by interface class.
#include "desktop/diagnostics/feedback/usb_report.hpp"

#include <gtest/gtest.h>

#include "common/build_info.hpp"

namespace vokta::feedback {
namespace {

using vokta_pal::UsbCapability;
using vokta_pal::UsbDeviceInfo;
using vokta_pal::UsbInterfaceInfo;

const std::string kHead =
    "Vokta USB diagnose @ 2026-12-16T23:40:00.000000001Z\nplatform=linux arch=x86_64 appVersion=" +
    std::string(common::kAppVersion) + "\n";

UsbInterfaceInfo iface(std::uint8_t number, std::uint8_t interface_class, std::optional<std::string> driver) {
    UsbInterfaceInfo info;
    info.interface_number = number;
    info.interface_class = interface_class;
    info.subclass = 0x42;
    info.protocol = 0x01;
    info.hardware_id = "USB\\VID_05C6&PID_9091&MI_0" + std::to_string(number);
    info.current_driver = std::move(driver);
    return info;
}

UsbDeviceInfo device(std::uint16_t vid, std::uint16_t pid, UsbCapability capability) {
    UsbDeviceInfo info;
    info.vid = vid;
    info.pid = pid;
    info.capability = capability;
    info.bcd_device = 0x0223;
    return info;
}

TEST(UsbReport, WithoutDevicesOnlyTheHeadIsWritten) {
    const UsbReport report = render_usb_report({}, "2026-12-16T23:40:00.000000001Z");
    EXPECT_EQ(report.text, kHead + "devices=0\n\n");
    EXPECT_EQ(report.summary, "No USB devices enumerated.");
}

TEST(UsbReport, DevicesAndInterfacesFollowInEnumerationOrder) {
    UsbDeviceInfo accessory = device(0x18d1, 0x2d01, UsbCapability::AoaAccessory);
    accessory.manufacturer = "Google";
    accessory.product = "Pixel 7a";
    accessory.serial = "R58M";
    UsbDeviceInfo past_range = device(0x18d1, 0x2d06, UsbCapability::AndroidCandidate);
    UsbDeviceInfo qualcomm = device(0x05c6, 0x9091, UsbCapability::Other);
    qualcomm.bcd_device = 0x0008;
    qualcomm.interfaces = {iface(0, 0x02, std::nullopt), iface(1, 0x0A, "usbfs"), iface(2, 0x06, "WinUSB"),
                           iface(3, 0xFF, std::nullopt), iface(4, 0x08, std::nullopt)};
    const UsbDeviceInfo devices[] = {accessory, past_range, qualcomm};
    const UsbReport report = render_usb_report(devices, "2026-12-16T23:40:00.000000001Z");
    EXPECT_EQ(
        report.text,
        kHead +
            "devices=3\n\n"
            "[0] 18d1:2d01 Pixel 7a (Google) serial=R58M bcdDevice=0x0223 cap=AoaAccessory aoa=true\n\n"
            "[1] 18d1:2d06 ? (?) serial=- bcdDevice=0x0223 cap=AndroidCandidate aoa=false\n\n"
            "[2] 05c6:9091 ? (?) serial=- bcdDevice=0x0008 cap=Other aoa=false\n"
            "    iface#0 alt0 class=0x02 sub=0x42 proto=0x01 driver=- rec=Locked hwid=USB\\VID_05C6&PID_9091&MI_00\n"
            "    iface#1 alt0 class=0x0a sub=0x42 proto=0x01 driver=usbfs rec=Locked hwid=USB\\VID_05C6&PID_9091&MI_01\n"
            "    iface#2 alt0 class=0x06 sub=0x42 proto=0x01 driver=WinUSB rec=Recommended hwid=USB\\VID_05C6&PID_9091&MI_02\n"
            "    iface#3 alt0 class=0xff sub=0x42 proto=0x01 driver=- rec=Optional hwid=USB\\VID_05C6&PID_9091&MI_03\n"
            "    iface#4 alt0 class=0x08 sub=0x42 proto=0x01 driver=- rec=Unknown hwid=USB\\VID_05C6&PID_9091&MI_04\n"
            "\n");
    EXPECT_EQ(report.summary,
              "18d1:2d01 Pixel 7a [AoaAccessory, AOA]\n18d1:2d06 ? [AndroidCandidate]\n05c6:9091 ? [Other]");
}

TEST(UsbReport, OnlyGooglesAccessoryProductIdsCountAsAccessoryMode) {
    const std::pair<UsbDeviceInfo, std::string> cases[] = {
        {device(0x18d1, 0x2cff, UsbCapability::AndroidCandidate), "18d1:2cff ? [AndroidCandidate]"},
        {device(0x18d1, 0x2d00, UsbCapability::AoaAccessory), "18d1:2d00 ? [AoaAccessory, AOA]"},
        {device(0x18d1, 0x2d05, UsbCapability::AoaAccessory), "18d1:2d05 ? [AoaAccessory, AOA]"},
        {device(0x04e8, 0x2d01, UsbCapability::AndroidCandidate), "04e8:2d01 ? [AndroidCandidate]"},
    };
    for (const auto& [info, summary] : cases) {
        const UsbReport report = render_usb_report(std::span(&info, 1), "t");
        EXPECT_EQ(report.summary, summary);
        EXPECT_NE(report.text.find(summary.find("AOA") == std::string::npos ? " aoa=false\n" : " aoa=true\n"),
                  std::string::npos)
            << report.text;
    }
}

}  // namespace
}  // namespace vokta::feedback
