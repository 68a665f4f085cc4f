#pragma once
// Builders of every report form that moves through the system. Positions come in percent of the
// phone surface and are scaled to the 0 to 32767 range of the reports.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vokta::hid {

inline constexpr std::uint16_t kMaxReportCoordinate = 32767;
inline constexpr std::size_t kTouchSlots = 10;

// Modifier bits of byte 0 of the keyboard report.
namespace modifier {
inline constexpr std::uint8_t kLeftControl = 0x01;
inline constexpr std::uint8_t kLeftShift = 0x02;
inline constexpr std::uint8_t kLeftAlt = 0x04;
inline constexpr std::uint8_t kLeftGui = 0x08;
inline constexpr std::uint8_t kRightControl = 0x10;
inline constexpr std::uint8_t kRightShift = 0x20;
inline constexpr std::uint8_t kRightAlt = 0x40;
inline constexpr std::uint8_t kRightGui = 0x80;
}  // namespace modifier

// Button bits of the mouse and absolute pointer reports.
namespace mouse_button {
inline constexpr std::uint8_t kLeft = 0x01;
inline constexpr std::uint8_t kRight = 0x02;
inline constexpr std::uint8_t kMiddle = 0x04;
inline constexpr std::uint8_t kBack = 0x08;
inline constexpr std::uint8_t kForward = 0x10;
}  // namespace mouse_button

using KeyboardReport = std::array<std::uint8_t, 8>;
using MouseReport = std::array<std::uint8_t, 5>;
using AbsolutePointerReport = std::array<std::uint8_t, 6>;
using TouchReport = std::array<std::uint8_t, 11>;
using MultiTouchReport = std::array<std::uint8_t, 50>;

// round(percent / 100 * 32767), clamped to 0 to 32767; NaN lands on 0.
std::uint16_t report_coordinate(double percent) noexcept;

// Up to six pressed keys as usage codes; keys beyond the sixth do not fit the boot report and
// are left out. Eight zero bytes release every key.
KeyboardReport keyboard_report(std::uint8_t modifiers, std::span<const std::uint8_t> keys) noexcept;

// The relative form: each movement clamped to -127 to 127 (larger moves take several reports);
// wheel +1 scrolls up. Only the five button bits are kept.
MouseReport mouse_report(std::uint8_t buttons, int x, int y, int wheel = 0, int pan = 0) noexcept;

// The absolute pointer form for the bridge: 16-bit little-endian X and Y.
AbsolutePointerReport absolute_pointer_report(std::uint8_t buttons, double x_percent, double y_percent,
                                              int wheel = 0) noexcept;

// The single-contact form the touch descriptor declares; `contacts_down` is the number of
// contacts still down after this report.
TouchReport touch_report(bool touching, std::uint8_t contact_id, double x_percent, double y_percent,
                         std::uint8_t contacts_down) noexcept;

// One finger slot of the ten-contact form. A lifted contact keeps its slot's last position.
struct TouchContact {
    bool down = false;
    double x_percent = 0;
    double y_percent = 0;
};

// Ten five-byte entries, slot i at offset 5 * i.
MultiTouchReport multi_touch_report(std::span<const TouchContact, kTouchSlots> contacts) noexcept;

// Whether slot `slot` of a fifty-byte report is down (bit 0 of its first byte).
bool multi_touch_slot_down(std::span<const std::uint8_t, 50> report, std::size_t slot) noexcept;

}  // namespace vokta::hid
