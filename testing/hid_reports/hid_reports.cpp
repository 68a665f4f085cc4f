#include "testing/hid_reports/hid_reports.hpp"

#include <fmt/format.h>

#include "hid/hid_device.hpp"

namespace vokta::testing::hid_reports {
namespace {

using vokta::hid::HidDeviceKind;

bool sized_for(HidDeviceKind kind, std::span<const std::uint8_t> report) {
    return report.size() == vokta::hid::report_size(kind);
}

int signed_byte(std::uint8_t byte) { return static_cast<std::int8_t>(byte); }

std::uint32_t u32_le(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

}  // namespace

std::optional<KeyboardState> decode_keyboard(std::span<const std::uint8_t> report) {
    if (!sized_for(HidDeviceKind::Keyboard, report)) return std::nullopt;
    KeyboardState out;
    out.modifiers = report[0];
    for (std::size_t i = 2; i < report.size(); ++i) {
        if (report[i] != 0) out.keys.push_back(report[i]);
    }
    return out;
}

std::optional<MouseMotion> decode_mouse(std::span<const std::uint8_t> report) {
    if (!sized_for(HidDeviceKind::Mouse, report)) return std::nullopt;
    return MouseMotion{static_cast<std::uint8_t>(report[0] & 0x1F), signed_byte(report[1]), signed_byte(report[2]),
                       signed_byte(report[3]), signed_byte(report[4])};
}

std::optional<TouchPoint> decode_touch(std::span<const std::uint8_t> report) {
    if (!sized_for(HidDeviceKind::Touch, report)) return std::nullopt;
    return TouchPoint{(report[0] & 0x01) != 0, report[1], u32_le(report.subspan(2, 4)), u32_le(report.subspan(6, 4)),
                      report[10]};
}

std::optional<std::vector<TouchPoint>> decode_touches(const std::vector<std::vector<std::uint8_t>>& reports) {
    std::vector<TouchPoint> out;
    out.reserve(reports.size());
    for (const auto& report : reports) {
        const std::optional<TouchPoint> point = decode_touch(report);
        if (!point) return std::nullopt;
        out.push_back(*point);
    }
    return out;
}

std::string describe(const TouchPoint& point) {
    return fmt::format("{} c{} ({},{}) n{}", point.touching ? "down" : "up", point.contact, point.x, point.y,
                       point.contacts_down);
}

}  // namespace vokta::testing::hid_reports
