#pragma once
// The boot-keyboard state of keys that no mapping takes: modifiers as bits, other keys in press
// order, at most six (a seventh key down is dropped and never reported, as the boot report
// allows no more). Each call answers the report to send, or none when nothing changed.
#include <array>
#include <cstdint>
#include <optional>

#include "hid/hid_report.hpp"

namespace vokta::runtime_engine::passthrough {

class PassthroughKeyboard {
public:
    std::optional<vokta::hid::KeyboardReport> press(std::uint8_t usage);
    std::optional<vokta::hid::KeyboardReport> release(std::uint8_t usage);

private:
    [[nodiscard]] vokta::hid::KeyboardReport report() const;

    std::uint8_t modifiers_ = 0;
    std::array<std::uint8_t, 6> keys_{};
    std::uint8_t key_count_ = 0;
};

}  // namespace vokta::runtime_engine::passthrough
