#pragma once
// The arithmetic of a mouse capture: the screen rectangle the cursor is confined to, where a
// parked cursor goes, the cursor in percent of the confinement, and the edge warp that keeps a
// hidden cursor away from the confinement's edges.
#include <cstdint>
#include <optional>

#include "desktop/runtime_engine/engine_bridge/native_capture.hpp"
#include "platform/native_input_desktop.hpp"

namespace vokta::native_input {

inline constexpr std::uint32_t base_dpi = 96;

// Rounds half away from zero into the 32-bit range; NaN gives 0.
std::int32_t round_pixel(double value);

[[nodiscard]] bool is_valid(const platform::ScreenRect& rect);

// A frame in physical pixels kept in device-independent pixels: times 96 / max(dpi, 96).
runtime_engine::engine_bridge::ClipRect to_device_independent(const runtime_engine::engine_bridge::ClipRect& frame,
                                                              std::uint32_t dpi);

// The frame (device-independent) inside the client area at the window's current dpi.
platform::ScreenRect frame_on_screen(const platform::ClientArea& client,
                                     const runtime_engine::engine_bridge::ClipRect& frame, std::uint32_t dpi);

platform::ScreenRect whole_client(const platform::ClientArea& client);

// The screen point at (px, py) percent of `rect`, kept inside it; (left, top) when it is empty.
platform::ScreenPoint park_point(const platform::ScreenRect& rect, double px, double py);

struct Percent {
    double x = 0.0;
    double y = 0.0;
};

// The cursor in percent of `rect`, clamped to [0, 100]; none for an empty rectangle.
std::optional<Percent> percent_of(const platform::ScreenRect& rect, platform::ScreenPoint cursor);

// The point to pull the cursor back to when it came within the margin of an edge
// (max(8, a twentieth of the size) on each axis), else none.
std::optional<platform::ScreenPoint> edge_warp_target(const platform::ScreenRect& rect, platform::ScreenPoint cursor);

}  // namespace vokta::native_input
