#pragma once
// Percent points of the profile and of the pointer cell as the device pixels mappers compute in.
#include <cmath>

#include "desktop/runtime_engine/context/mapper_context.hpp"
#include "desktop/runtime_engine/profile/shortcut.hpp"

namespace vokta::runtime_engine::mappers {

// Truncated toward zero, not clamped: a point beyond the screen stays beyond it.
inline context::PixelPoint to_pixels(const context::MapperContext& context, double x, double y) {
    return {std::trunc(x * context.width / 100.0), std::trunc(y * context.height / 100.0)};
}

inline context::PixelPoint to_pixels(const context::MapperContext& context, const profile::Position& at) {
    return to_pixels(context, at.x, at.y);
}

// The pointer at this moment; the screen centre while its cell is busy.
inline context::PixelPoint pointer_pixels(const context::MapperContext& context) {
    context::PixelPoint at{50, 50};
    if (context::PointerPositionCell::Borrow cell = context.pointer->try_borrow()) {
        at = *cell;
    }
    return to_pixels(context, at.x, at.y);
}

}  // namespace vokta::runtime_engine::mappers
