#include "pal/device_identity.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

namespace vokta_pal {
namespace {

// Serial adapters the bridge board sits behind: FTDI, Silicon Labs, WCH (CH340), Espressif.
constexpr std::array<std::uint16_t, 4> kBridgeVendors = {0x0403, 0x10C4, 0x1A86, 0x303A};

// Devices with vendor-specific interfaces that are known not to be phones (network adapters,
// card readers and the like).
constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 8> kNotPhones = {{
    {0x0BDA, 0x8152},
    {0x0BDA, 0x8153},
    {0x0BDA, 0x0129},
    {0x0BDA, 0xB711},
    {0x10A5, 0x9200},
    {0x260D, 0x3002},
    {0x37D7, 0x2801},
    {0x04F9, 0x0367},
}};

// Vendor-specific, per-interface (composite), CDC control, still image (MTP) and CDC data.
constexpr std::array<std::uint8_t, 5> kPhoneInterfaceClasses = {0xFF, 0x00, 0x02, 0x06, 0x0A};

}  // namespace

std::string format_platform_id(std::uint8_t bus, std::uint8_t address, std::span<const std::uint8_t> ports) {
    std::string out = fmt::format("bus-{:03}/addr-{:03}", bus, address);
    if (!ports.empty()) {
        out += "/port-";
        const std::size_t count = std::min(ports.size(), kMaxPortChain);
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) out += '.';
            out += fmt::format("{}", ports[i]);
        }
    }
    return out;
}

std::uint16_t bcd_device_value(std::uint16_t bcd_device) noexcept {
    const unsigned d3 = (bcd_device >> 12) & 0xF;
    const unsigned d2 = (bcd_device >> 8) & 0xF;
    const unsigned d1 = (bcd_device >> 4) & 0xF;
    const unsigned d0 = bcd_device & 0xF;
    return static_cast<std::uint16_t>((10 * d3 + d2) * 256 + 16 * d1 + d0);
}

std::string interface_hardware_id(std::uint16_t vid, std::uint16_t pid, std::uint8_t interface_number) {
    return fmt::format("USB\\VID_{:04X}&PID_{:04X}&MI_{:02X}", vid, pid, interface_number);
}

UsbCapability classify_capability(std::uint16_t vid, std::uint16_t pid,
                                  std::span<const UsbInterfaceInfo> interfaces) noexcept {
    if (vid == kGoogleVendorId && is_accessory_pid(pid)) return UsbCapability::AoaAccessory;
    if (std::ranges::find(kBridgeVendors, vid) != kBridgeVendors.end()) {
        return UsbCapability::Esp32Bridge;
    }
    if (std::ranges::find(kNotPhones, std::pair{vid, pid}) != kNotPhones.end()) {
        return UsbCapability::Other;
    }
    const bool phone_like = std::ranges::any_of(interfaces, [](const UsbInterfaceInfo& entry) {
        return std::ranges::find(kPhoneInterfaceClasses, entry.interface_class) != kPhoneInterfaceClasses.end();
    });
    return phone_like ? UsbCapability::AndroidCandidate : UsbCapability::Other;
}

}  // namespace vokta_pal
