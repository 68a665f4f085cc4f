#pragma once
// The three accessory HID reports read back the way the phone's HID stack reads them: the boot
// keyboard report, the relative mouse report and the single-contact touch report. A report of
// the wrong size decodes to nothing.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vokta::testing::hid_reports {

struct KeyboardState {
    std::uint8_t modifiers = 0;
    std::vector<std::uint8_t> keys;  // usage codes in report order, zero entries left out

    bool released() const { return modifiers == 0 && keys.empty(); }
    friend bool operator==(const KeyboardState&, const KeyboardState&) = default;
};

struct MouseMotion {
    std::uint8_t buttons = 0;
    int dx = 0;
    int dy = 0;
    int wheel = 0;
    int pan = 0;

    friend bool operator==(const MouseMotion&, const MouseMotion&) = default;
};

struct TouchPoint {
    bool touching = false;
    std::uint8_t contact = 0;
    std::uint32_t x = 0;  // 0 to 32767
    std::uint32_t y = 0;
    std::uint8_t contacts_down = 0;

    friend bool operator==(const TouchPoint&, const TouchPoint&) = default;
};

std::optional<KeyboardState> decode_keyboard(std::span<const std::uint8_t> report);
std::optional<MouseMotion> decode_mouse(std::span<const std::uint8_t> report);
std::optional<TouchPoint> decode_touch(std::span<const std::uint8_t> report);

// Every report of a device's event list, failing on the first malformed one.
std::optional<std::vector<TouchPoint>> decode_touches(const std::vector<std::vector<std::uint8_t>>& reports);

// "down c2 (100,200) n1" style text, for failure messages.
std::string describe(const TouchPoint& point);

}  // namespace vokta::testing::hid_reports
