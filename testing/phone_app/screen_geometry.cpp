#include "testing/phone_app/screen_geometry.hpp"

#include <algorithm>

namespace vokta::testing::phone_app {

namespace {

constexpr double logical_span = 32767.0;
// Positions this close outside the display still count as on it (rounding of the HID position).
constexpr double edge_slack = 1e-9;

struct Normalized {
    double u = 0.0;
    double v = 0.0;
};

bool quarter(std::uint32_t turn) { return turn % 180 == 90; }

// Turns a normalized position by a multiple of 90 degrees, the way the phone's screen rotation
// turns its pixels.
Normalized turn(Normalized p, std::uint32_t degrees) {
    switch (degrees % 360) {
        case 90: return {p.v, 1.0 - p.u};
        case 180: return {1.0 - p.u, 1.0 - p.v};
        case 270: return {1.0 - p.v, p.u};
        default: return p;
    }
}

Normalized with_fault(Normalized p, LandingFault fault) {
    switch (fault) {
        case LandingFault::Rot90: return turn(p, 90);
        case LandingFault::Rot180: return turn(p, 180);
        case LandingFault::Rot270: return turn(p, 270);
        case LandingFault::FlipX: return {1.0 - p.u, p.v};
        case LandingFault::FlipY: return {p.u, 1.0 - p.v};
        case LandingFault::SwapAxes: return {p.v, p.u};
        case LandingFault::None: break;
    }
    return p;
}

}  // namespace

const char* direction_word(SurfaceDirection direction) {
    switch (direction) {
        case SurfaceDirection::Landscape: return "landscape";
        case SurfaceDirection::ReverseLandscape: return "reverseLandscape";
        case SurfaceDirection::Portrait: break;
    }
    return "portrait";
}

std::optional<SurfaceDirection> direction_from_word(std::string_view text) {
    for (const auto direction :
         {SurfaceDirection::Portrait, SurfaceDirection::Landscape, SurfaceDirection::ReverseLandscape}) {
        if (text == direction_word(direction)) return direction;
    }
    return std::nullopt;
}

std::uint16_t screen_rotation(const ScreenGeometry& geometry, SurfaceDirection direction) {
    const auto index = static_cast<std::size_t>(direction);
    if (geometry.rotations) return (*geometry.rotations)[index];
    const bool tall = geometry.display.h >= geometry.display.w;
    constexpr std::array<std::uint16_t, 3> from_tall{0, 90, 270};
    constexpr std::array<std::uint16_t, 3> from_wide{270, 0, 180};
    return tall ? from_tall[index] : from_wide[index];
}

PanelSize screen_size(const ScreenGeometry& geometry, SurfaceDirection direction) {
    const auto& d = geometry.display;
    return quarter(screen_rotation(geometry, direction)) ? PanelSize{d.h, d.w} : d;
}

std::optional<ScreenPixel> land_touch(const ScreenGeometry& geometry, SurfaceDirection direction, std::uint32_t x,
                                      std::uint32_t y) {
    const auto& p = geometry.panel;
    // The display as the panel sees it: turned with the panel, fitted in and centred.
    const PanelSize seen = quarter(geometry.panel_turn) ? PanelSize{geometry.display.h, geometry.display.w}
                                                        : geometry.display;
    const double scale = std::min(p.w / seen.w, p.h / seen.h);
    const double left = (p.w - scale * seen.w) / 2.0;
    const double top = (p.h - scale * seen.h) / 2.0;
    const double px = p.w * static_cast<double>(x) / logical_span;
    const double py = p.h * static_cast<double>(y) / logical_span;
    Normalized at{(px - left) / (scale * seen.w), (py - top) / (scale * seen.h)};
    const auto off = [](double n) { return n < -edge_slack || n > 1.0 + edge_slack; };
    if ((off(at.u) || off(at.v)) && !geometry.bars_land) return std::nullopt;
    at = {std::clamp(at.u, 0.0, 1.0), std::clamp(at.v, 0.0, 1.0)};

    at = with_fault(turn(at, geometry.panel_turn + screen_rotation(geometry, direction)), geometry.fault);
    const PanelSize screen = screen_size(geometry, direction);
    return ScreenPixel{(geometry.scale_u * at.u + geometry.offset_u) * screen.w,
                       (geometry.scale_v * at.v + geometry.offset_v) * screen.h};
}

}  // namespace vokta::testing::phone_app
