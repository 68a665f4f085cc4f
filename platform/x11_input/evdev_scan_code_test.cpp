#include "platform/x11_input/evdev_scan_code.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vokta::platform::x11_input {
namespace {

struct Case {
    const char* label;
    std::uint32_t key;
    std::optional<SetOneCode> code;
};

TEST(EvdevScanCode, KnownKeys) {
    const std::vector<Case> cases = {
        {"Esc", 1, SetOneCode{0x01, false, false}},
        {"A", 30, SetOneCode{0x1E, false, false}},
        {"Enter", 28, SetOneCode{0x1C, false, false}},
        {"F12", 88, SetOneCode{0x58, false, false}},
        {"numpad Enter", 96, SetOneCode{0x1C, true, false}},
        {"right Alt", 100, SetOneCode{0x38, true, false}},
        {"Up", 103, SetOneCode{0x48, true, false}},
        {"Left", 105, SetOneCode{0x4B, true, false}},
        {"Pause", 119, SetOneCode{0x1D, false, true}},
        {"unused", 84, std::nullopt},
        {"beyond the table", 300, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scan_code_for_evdev(c.key), c.code) << c.label;
    }
}

TEST(EvdevScanCode, RoundTrip) {
    for (std::uint32_t key = 0; key < 256; ++key) {
        const auto code = scan_code_for_evdev(key);
        if (!code || code->e1) {
            continue;
        }
        const auto key_code = static_cast<std::uint16_t>(code->make | (code->e0 ? 0xE000 : 0));
        EXPECT_EQ(evdev_for_scan_code(key_code), key) << key;
    }
    EXPECT_EQ(evdev_for_scan_code(0xE01E), std::nullopt);
}

}  // namespace
}  // namespace vokta::platform::x11_input
