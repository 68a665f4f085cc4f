#include "hid/hid_report.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"

namespace vokta::hid {
namespace {

std::uint8_t signed_byte(int value) noexcept {
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(value, -127, 127)));
}

template <std::size_t N>
void put_u16(std::array<std::uint8_t, N>& out, std::size_t at, std::uint16_t value) noexcept {
    out[at] = static_cast<std::uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

template <std::size_t N>
void put_u32(std::array<std::uint8_t, N>& out, std::size_t at, std::uint32_t value) noexcept {
    for (std::size_t i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    }
}

}  // namespace

std::uint16_t report_coordinate(double percent) noexcept {
    const double scaled = std::round(percent / 100.0 * kMaxReportCoordinate);
    const double clamped = std::isnan(scaled) ? 0.0 : std::clamp(scaled, 0.0, 32767.0);
    return vokta::common::saturating_cast<std::uint16_t>(clamped);
}

KeyboardReport keyboard_report(std::uint8_t modifiers, std::span<const std::uint8_t> keys) noexcept {
    KeyboardReport out{};
    out[0] = modifiers;
    const std::size_t count = std::min<std::size_t>(keys.size(), 6);
    std::copy_n(keys.begin(), count, out.begin() + 2);
    return out;
}

MouseReport mouse_report(std::uint8_t buttons, int x, int y, int wheel, int pan) noexcept {
    return {static_cast<std::uint8_t>(buttons & 0x1F), signed_byte(x), signed_byte(y), signed_byte(wheel),
            signed_byte(pan)};
}

AbsolutePointerReport absolute_pointer_report(std::uint8_t buttons, double x_percent, double y_percent,
                                              int wheel) noexcept {
    AbsolutePointerReport out{};
    out[0] = static_cast<std::uint8_t>(buttons & 0x1F);
    put_u16(out, 1, report_coordinate(x_percent));
    put_u16(out, 3, report_coordinate(y_percent));
    out[5] = signed_byte(wheel);
    return out;
}

TouchReport touch_report(bool touching, std::uint8_t contact_id, double x_percent, double y_percent,
                         std::uint8_t contacts_down) noexcept {
    TouchReport out{};
    out[0] = touching ? 1 : 0;
    out[1] = contact_id;
    put_u32(out, 2, report_coordinate(x_percent));
    put_u32(out, 6, report_coordinate(y_percent));
    out[10] = contacts_down;
    return out;
}

MultiTouchReport multi_touch_report(std::span<const TouchContact, kTouchSlots> contacts) noexcept {
    MultiTouchReport out{};
    for (std::size_t slot = 0; slot < kTouchSlots; ++slot) {
        const TouchContact& contact = contacts[slot];
        const std::size_t at = slot * 5;
        // Tip switch and in-range together while the finger touches.
        out[at] = static_cast<std::uint8_t>((slot << 4) | (contact.down ? 0x03 : 0x00));
        put_u16(out, at + 1, report_coordinate(contact.x_percent));
        put_u16(out, at + 3, report_coordinate(contact.y_percent));
    }
    return out;
}

bool multi_touch_slot_down(std::span<const std::uint8_t, 50> report, std::size_t slot) noexcept {
    return slot < kTouchSlots && (report[slot * 5] & 0x01) != 0;
}

}  // namespace vokta::hid
