#pragma once
// Where a touch on the phone's panel shows up on its screen, as the phone itself works it out:
// the panel that HID touch positions address, the display fitted into it (aspect kept, centred,
// mounted a quarter turn off when the panel is), the screen rotation, and a fault a test can
// put in on purpose so that a desktop that judges landings sees a wrong mapping.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vokta::testing::phone_app {

// The three directions of the phone's test surface, in the order a sweep visits them.
enum class SurfaceDirection : std::uint8_t { Portrait, Landscape, ReverseLandscape };

// "portrait", "landscape", "reverseLandscape".
const char* direction_word(SurfaceDirection direction);
std::optional<SurfaceDirection> direction_from_word(std::string_view word);

// A wrong mapping laid over the right landing, in the screen's normalized position (u, v), 0 to 1
// across and down: rot90 (v, 1 - u), rot180 (1 - u, 1 - v), rot270 (1 - v, u), flips mirror one
// axis, swap exchanges the axes.
enum class LandingFault : std::uint8_t { None, Rot90, Rot180, Rot270, FlipX, FlipY, SwapAxes };

struct PanelSize {
    double w = 0.0;
    double h = 0.0;
};

struct ScreenGeometry {
    PanelSize panel{1080.0, 2400.0};    // the touch panel's pixels, which HID positions 0..32767 span
    PanelSize display{1080.0, 2400.0};  // the display at rotation 0 (its natural orientation)
    std::uint16_t panel_turn = 0;       // the panel's quarter turn against the display: 0, 90, 180, 270
    // The screen rotation shown in portrait, landscape and reverse landscape; none: what the
    // display's natural orientation gives (0/90/270 for a tall display, 270/0/180 for a wide one).
    std::optional<std::array<std::uint16_t, 3>> rotations{};
    LandingFault fault = LandingFault::None;
    // After the fault: u' = scale_u x u + offset_u, likewise v (a wrong letterbox or a shift).
    // The result is not clamped to the screen.
    double scale_u = 1.0, scale_v = 1.0, offset_u = 0.0, offset_v = 0.0;
    // A touch on a letterbox bar lands on the nearest display edge instead of nowhere.
    bool bars_land = false;
};

struct ScreenPixel {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const ScreenPixel&, const ScreenPixel&) = default;
};

// The screen rotation in degrees that the direction shows.
std::uint16_t screen_rotation(const ScreenGeometry& geometry, SurfaceDirection direction);
// The screen's width and height in pixels at that rotation.
PanelSize screen_size(const ScreenGeometry& geometry, SurfaceDirection direction);

// The screen pixel a touch at HID position (x, y), 0 to 32767 each, lands on; none when it falls
// on a letterbox bar (unless bars land).
std::optional<ScreenPixel> land_touch(const ScreenGeometry& geometry, SurfaceDirection direction, std::uint32_t x,
                                      std::uint32_t y);

}  // namespace vokta::testing::phone_app
