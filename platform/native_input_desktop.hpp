#pragma once
// What PC input capture needs of the window system: raw keyboard and mouse packets with the
// device they came from, the foreground window, the cursor and its confinement, and which keys
// and buttons are held right now. One desktop per capture worker; it posts its packets to the
// sink the worker gave it, from any thread.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "platform/error.hpp"

namespace vokta::platform {

using WindowId = std::uint64_t;  // 0 = no window
using InputDevice = std::uint64_t;

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// {left, top, right, bottom} in screen pixels; valid when left < right and top < bottom.
struct ScreenRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// A window's client area: its origin on screen and its size.
struct ClientArea {
    ScreenPoint origin;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A keyboard packet as PC hardware reports it: the set-1 make code and its prefix flags.
struct RawKeyPacket {
    static constexpr std::uint16_t key_break = 1;
    static constexpr std::uint16_t key_e0 = 2;
    static constexpr std::uint16_t key_e1 = 4;
    InputDevice device = 0;
    std::uint16_t make_code = 0;
    std::uint16_t flags = 0;
};

// A mouse packet: relative (or absolute) motion, button transition bits and a wheel step
// (+120 per notch away from the user).
struct RawMousePacket {
    static constexpr std::uint16_t move_absolute = 1;
    static constexpr std::uint16_t wheel = 0x400;
    static constexpr std::uint16_t hwheel = 0x800;
    InputDevice device = 0;
    std::uint16_t flags = 0;
    std::uint16_t button_flags = 0;  // 0x1 left down, 0x2 left up, 0x4 right down, ... 0x200 X2 up
    std::int16_t button_data = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
};

struct InputDeviceRemoved {
    InputDevice device = 0;
};

// The foreground window may have changed.
struct ForegroundChanged {};

struct RawInputMessage {
    std::variant<RawKeyPacket, RawMousePacket, InputDeviceRemoved, ForegroundChanged> body;
    bool sink = false;  // delivered while the receiving window was not focused
};

class RawInputSink {
public:
    virtual ~RawInputSink() = default;
    virtual void post(RawInputMessage message) = 0;
};

enum class RawInputUsage : std::uint8_t { mouse = 2, keyboard = 6 };

class InputDesktop {
public:
    virtual ~InputDesktop() = default;

    // Starts or stops delivery of a device class to the sink. `exclusive` (the mouse) also keeps
    // the pointer's ordinary events (clicks, wheel, motion) from every window, the capture's own
    // `window` too, for as long as `window` is in the foreground; it ends with the registration,
    // with a registration that is not exclusive and with the window. Relative motion comes in
    // whole counts; a fraction the window system reports is carried until it makes one, and the
    // carried part is dropped when the registration ends.
    virtual Result<void> register_input(RawInputUsage usage, bool exclusive, WindowId window) = 0;
    virtual void unregister_input(RawInputUsage usage) = 0;

    [[nodiscard]] virtual WindowId foreground_window() = 0;
    [[nodiscard]] virtual std::optional<ClientArea> client_area(WindowId window) = 0;
    [[nodiscard]] virtual std::uint32_t dpi_for_window(WindowId window) = 0;

    virtual Result<ScreenPoint> cursor_position() = 0;
    virtual Result<void> set_cursor_position(ScreenPoint point) = 0;
    // Confines the cursor to `rect` (to the window `within` holds the pointer for), or frees it.
    virtual Result<void> confine_cursor(std::optional<ScreenRect> rect, WindowId within) = 0;
    virtual Result<std::optional<ScreenRect>> current_confinement() = 0;

    // Key codes (set-1 scan code, 0xE000 for E0 keys) and mouse buttons (left, middle, right,
    // X1, X2) held at this moment.
    [[nodiscard]] virtual std::vector<std::uint16_t> held_keys() = 0;
    [[nodiscard]] virtual std::array<bool, 5> held_buttons() = 0;
};

// The input desktop of this machine's windowing system on its default display (X11 on Linux).
// The sink must outlive the desktop.
Result<std::shared_ptr<InputDesktop>> open_input_desktop(RawInputSink& sink);

}  // namespace vokta::platform
