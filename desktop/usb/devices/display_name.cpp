#include "desktop/usb/devices/display_name.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/utf8.hpp"

namespace vokta::devices {
namespace {

constexpr auto kVendors = std::to_array<std::pair<std::uint16_t, std::string_view>>({
    {0x045E, "Microsoft"}, {0x046D, "Logitech"}, {0x0489, "Foxconn"}, {0x04E8, "Samsung"}, {0x05AC, "Apple"},
    {0x05C6, "Qualcomm"},  {0x0BB4, "HTC"},      {0x0E8D, "HTC"},     {0x1004, "LG"},      {0x12D1, "Huawei"},
    {0x1532, "Razer"},     {0x18A5, "Verbatim"}, {0x18D1, "Google"},  {0x19D2, "ZTE"},     {0x1F3A, "Allwinner"},
    {0x22B8, "Motorola"},  {0x22D9, "OPPO"},     {0x2717, "Xiaomi"},  {0x2718, "Xiaomi"},  {0x2970, "vivo"},
    {0x2A45, "Meizu"},     {0x2A70, "OnePlus"},  {0x339B, "Honor"},   {0x8087, "Intel"},
});

// Lower case of a text for matching an ASCII needle. Besides the ASCII letters only two code
// points lower-case into ASCII (U+0130 to "i" and a combining dot, U+212A to "k"); every other
// character is kept, since it cannot match an ASCII needle before or after lower-casing.
std::string lower_for_ascii_match(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const common::Utf8Char c = common::decode_utf8_char(text, pos);
        if (c.valid && c.code_point == U'\u0130') {
            out += 'i';
            common::append_utf8(out, U'\u0307');
        } else if (c.valid && c.code_point == U'\u212A') {
            out += 'k';
        } else if (c.length == 1) {
            const char byte = text[pos];
            out += (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte;
        } else {
            out.append(text.substr(pos, c.length));
        }
        pos += c.length;
    }
    return out;
}

std::string_view trimmed(const std::optional<std::string>& text) {
    return text ? common::trim(*text) : std::string_view{};
}

}  // namespace

std::optional<std::string_view> vendor_name(std::uint16_t vid) noexcept {
    const auto* found = std::ranges::find(kVendors, vid, &std::pair<std::uint16_t, std::string_view>::first);
    if (found == kVendors.end()) return std::nullopt;
    return found->second;
}

std::string device_display_name(const vokta_pal::UsbDeviceInfo& device) {
    const auto vendor = vendor_name(device.vid);
    if (const std::string_view product = trimmed(device.product); !product.empty()) {
        if (!vendor || lower_for_ascii_match(product).find(lower_for_ascii_match(*vendor)) != std::string::npos) {
            return std::string(product);
        }
        return fmt::format("{} {}", *vendor, product);
    }
    if (const std::string_view manufacturer = trimmed(device.manufacturer); !manufacturer.empty()) {
        return std::string(manufacturer);
    }
    if (vendor) return fmt::format("{} \u00B7 {:04X}", *vendor, device.pid);
    return fmt::format("USB {:04X}:{:04X}", device.vid, device.pid);
}

}  // namespace vokta::devices
