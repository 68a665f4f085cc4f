#include "desktop/diagnostics/feedback/usb_report.hpp"

#include <fmt/format.h>

#include "common/build_info.hpp"
#include "platform/host.hpp"

namespace vokta::feedback {

namespace {

// The accessory-mode product ids of Google's vendor id.
bool in_accessory_mode(const vokta_pal::UsbDeviceInfo& device) {
    return device.vid == 0x18D1 && device.pid >= 0x2D00 && device.pid <= 0x2D05;
}

// What binding a driver to an interface of the class would mean for the phone.
std::string_view recommendation(std::uint8_t interface_class) {
    switch (interface_class) {
        case 0x02:
        case 0x0A: return "Locked";
        case 0x06: return "Recommended";
        case 0xFF: return "Optional";
        default: return "Unknown";
    }
}

}  // namespace

UsbReport render_usb_report(std::span<const vokta_pal::UsbDeviceInfo> devices, std::string_view generated_at,
                            std::span<const std::string> unread) {
    UsbReport report;
    report.text = fmt::format("Vokta USB diagnose @ {}\nplatform={} arch={} appVersion={}\ndevices={}\n\n",
                              generated_at, platform::host_platform_name(), platform::host_arch_name(),
                              common::kAppVersion, devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const auto& device = devices[i];
        const bool aoa = in_accessory_mode(device);
        const std::string_view capability = vokta_pal::capability_display_name(device.capability);
        const std::string_view product = device.product ? std::string_view(*device.product) : "?";
        report.text += fmt::format("[{}] {:04x}:{:04x} {} ({}) serial={} bcdDevice=0x{:04x} cap={} aoa={}\n", i,
                                   device.vid, device.pid, product, device.manufacturer.value_or("?"),
                                   device.serial.value_or("-"), device.bcd_device, capability, aoa);
        for (const auto& iface : device.interfaces) {
            report.text += fmt::format(
                "    iface#{} alt{} class=0x{:02x} sub=0x{:02x} proto=0x{:02x} driver={} rec={} hwid={}\n",
                iface.interface_number, iface.alt_setting, iface.interface_class, iface.subclass, iface.protocol,
                iface.current_driver.value_or("-"), recommendation(iface.interface_class), iface.hardware_id);
        }
        report.text += '\n';
        if (i > 0) report.summary += '\n';
        report.summary += fmt::format("{:04x}:{:04x} {} [{}{}]", device.vid, device.pid, product, capability,
                                      aoa ? ", AOA" : "");
    }
    if (devices.empty()) report.summary = "No USB devices enumerated.";
    for (const std::string& text : unread) report.text += "unread: " + text + "\n";
    if (!unread.empty()) {
        report.text +=
            "remedy: give the user access with a udev rule per vendor in /etc/udev/rules.d/70-vokta.rules, e.g. "
            "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"04e8\", TAG+=\"uaccess\" (and 18d1 with ATTR{idProduct}==\"2d0[0-5]\" "
            "for accessory mode), then run: sudo udevadm control --reload-rules && sudo udevadm trigger\n";
    }
    return report;
}

}  // namespace vokta::feedback
