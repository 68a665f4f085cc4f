#include "desktop/input/native_input/capture_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/numeric.hpp"

namespace vokta::native_input {

using platform::ScreenPoint;
using platform::ScreenRect;
using runtime_engine::engine_bridge::ClipRect;

std::int32_t round_pixel(double value) { return common::saturating_cast<std::int32_t>(std::round(value)); }

bool is_valid(const ScreenRect& rect) { return rect.left < rect.right && rect.top < rect.bottom; }

ClipRect to_device_independent(const ClipRect& frame, std::uint32_t dpi) {
    const double f = static_cast<double>(base_dpi) / static_cast<double>(std::max(dpi, base_dpi));
    return {frame.x * f, frame.y * f, frame.width * f, frame.height * f};
}

namespace {

std::int32_t offset(std::int32_t origin, double value) {
    return common::saturating_cast<std::int32_t>(static_cast<std::int64_t>(origin) + round_pixel(value));
}

}  // namespace

ScreenRect frame_on_screen(const platform::ClientArea& client, const ClipRect& frame, std::uint32_t dpi) {
    const double s = static_cast<double>(dpi) / static_cast<double>(base_dpi);
    return {offset(client.origin.x, frame.x * s), offset(client.origin.y, frame.y * s),
            offset(client.origin.x, (frame.x + frame.width) * s),
            offset(client.origin.y, (frame.y + frame.height) * s)};
}

ScreenRect whole_client(const platform::ClientArea& client) {
    return {client.origin.x, client.origin.y,
            common::saturating_cast<std::int32_t>(static_cast<std::int64_t>(client.origin.x) + client.width),
            common::saturating_cast<std::int32_t>(static_cast<std::int64_t>(client.origin.y) + client.height)};
}

ScreenPoint park_point(const ScreenRect& rect, double px, double py) {
    const std::int64_t w = static_cast<std::int64_t>(rect.right) - rect.left;
    const std::int64_t h = static_cast<std::int64_t>(rect.bottom) - rect.top;
    if (w <= 0 || h <= 0) {
        return {rect.left, rect.top};
    }
    const double cx = std::clamp(px, 0.0, 100.0);
    const double cy = std::clamp(py, 0.0, 100.0);
    const std::int64_t x = rect.left + static_cast<std::int64_t>(round_pixel(cx * static_cast<double>(w) / 100.0));
    const std::int64_t y = rect.top + static_cast<std::int64_t>(round_pixel(cy * static_cast<double>(h) / 100.0));
    return {static_cast<std::int32_t>(std::clamp<std::int64_t>(x, rect.left, std::max(rect.left, rect.right - 1))),
            static_cast<std::int32_t>(std::clamp<std::int64_t>(y, rect.top, std::max(rect.top, rect.bottom - 1)))};
}

std::optional<Percent> percent_of(const ScreenRect& rect, ScreenPoint cursor) {
    const double w = static_cast<double>(rect.right) - rect.left;
    const double h = static_cast<double>(rect.bottom) - rect.top;
    if (!(w > 0.0 && h > 0.0)) {
        return std::nullopt;
    }
    return Percent{std::clamp((cursor.x - static_cast<double>(rect.left)) / w * 100.0, 0.0, 100.0),
                   std::clamp((cursor.y - static_cast<double>(rect.top)) / h * 100.0, 0.0, 100.0)};
}

std::optional<ScreenPoint> edge_warp_target(const ScreenRect& rect, ScreenPoint cursor) {
    const std::int32_t w = static_cast<std::int32_t>(static_cast<std::int64_t>(rect.right) - rect.left);
    const std::int32_t h = static_cast<std::int32_t>(static_cast<std::int64_t>(rect.bottom) - rect.top);
    const std::int64_t mx = std::max(8, w / 20);
    const std::int64_t my = std::max(8, h / 20);
    const bool near_edge = cursor.x < rect.left + mx || cursor.x > rect.right - mx || cursor.y < rect.top + my ||
                           cursor.y > rect.bottom - my;
    if (!near_edge) {
        return std::nullopt;
    }
    return ScreenPoint{rect.left + w / 2, rect.top + h / 2};
}

}  // namespace vokta::native_input
