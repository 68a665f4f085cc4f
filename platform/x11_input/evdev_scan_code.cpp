#include "platform/x11_input/evdev_scan_code.hpp"

#include <array>

namespace vokta::platform::x11_input {

namespace {

struct Extended {
    std::uint32_t key;
    SetOneCode code;
};

// Keys above the range where the key number equals the make code.
constexpr std::array<Extended, 28> extended = {{
    {89, {0x73, false, false}},   // RO
    {92, {0x79, false, false}},   // HENKAN
    {93, {0x70, false, false}},   // KATAKANAHIRAGANA
    {94, {0x7B, false, false}},   // MUHENKAN
    {96, {0x1C, true, false}},    // KPENTER
    {97, {0x1D, true, false}},    // RIGHTCTRL
    {98, {0x35, true, false}},    // KPSLASH
    {99, {0x37, true, false}},    // SYSRQ
    {100, {0x38, true, false}},   // RIGHTALT
    {102, {0x47, true, false}},   // HOME
    {103, {0x48, true, false}},   // UP
    {104, {0x49, true, false}},   // PAGEUP
    {105, {0x4B, true, false}},   // LEFT
    {106, {0x4D, true, false}},   // RIGHT
    {107, {0x4F, true, false}},   // END
    {108, {0x50, true, false}},   // DOWN
    {109, {0x51, true, false}},   // PAGEDOWN
    {110, {0x52, true, false}},   // INSERT
    {111, {0x53, true, false}},   // DELETE
    {113, {0x20, true, false}},   // MUTE
    {114, {0x2E, true, false}},   // VOLUMEDOWN
    {115, {0x30, true, false}},   // VOLUMEUP
    {117, {0x59, false, false}},  // KPEQUAL
    {119, {0x1D, false, true}},   // PAUSE
    {124, {0x7D, false, false}},  // YEN
    {125, {0x5B, true, false}},   // LEFTMETA
    {126, {0x5C, true, false}},   // RIGHTMETA
    {127, {0x5D, true, false}},   // COMPOSE
}};

bool direct(std::uint32_t key) { return (key >= 1 && key <= 83) || key == 86 || key == 87 || key == 88; }

}  // namespace

std::optional<SetOneCode> scan_code_for_evdev(std::uint32_t key) {
    if (direct(key)) {
        return SetOneCode{static_cast<std::uint8_t>(key), false, false};
    }
    for (const auto& e : extended) {
        if (e.key == key) {
            return e.code;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> evdev_for_scan_code(std::uint16_t key_code) {
    const bool e0 = (key_code & 0xE000) == 0xE000;
    const auto make = static_cast<std::uint8_t>(key_code & 0x7F);
    if (!e0 && direct(make)) {
        return make;
    }
    for (const auto& e : extended) {
        if (!e.code.e1 && e.code.e0 == e0 && e.code.make == make) {
            return e.key;
        }
    }
    return std::nullopt;
}

}  // namespace vokta::platform::x11_input
