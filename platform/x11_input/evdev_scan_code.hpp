#pragma once
// Linux input key numbers (as the evdev driver reports them; X keycodes are these plus 8) to the
// PC set-1 make codes that the rest of the system names keys by.
#include <cstdint>
#include <optional>

namespace vokta::platform::x11_input {

struct SetOneCode {
    std::uint8_t make = 0;
    bool e0 = false;
    bool e1 = false;  // Pause: an E1 sequence
    friend bool operator==(const SetOneCode&, const SetOneCode&) = default;
};

std::optional<SetOneCode> scan_code_for_evdev(std::uint32_t key);

// The other way, for the keys held at a given moment.
std::optional<std::uint32_t> evdev_for_scan_code(std::uint16_t key_code);

}  // namespace vokta::platform::x11_input
