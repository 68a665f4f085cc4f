#include "desktop/runtime_engine/fingers/surface_transform.hpp"

#include <cmath>

namespace vokta::runtime_engine::fingers {
namespace {

constexpr double lower_bound = -1.0;
constexpr double upper_bound = 101.0;

PercentPoint apply_matrix(const AffineMatrix& m, PercentPoint p) {
    return {m[0] * p.x + m[1] * p.y + m[2], m[3] * p.x + m[4] * p.y + m[5]};
}

}  // namespace

bool SurfaceTransform::set_orientation(std::uint8_t rotation) {
    if (rotation > 3) {
        return false;
    }
    orientation_ = rotation;
    return true;
}

bool SurfaceTransform::set_matrix(const std::optional<AffineMatrix>& matrix) {
    if (matrix) {
        for (double entry : *matrix) {
            if (!std::isfinite(entry)) {
                return false;
            }
        }
        // The map is affine, so finite results on the corners mean finite results inside.
        constexpr std::array<PercentPoint, 4> corners{{{0, 0}, {100, 0}, {0, 100}, {100, 100}}};
        for (PercentPoint corner : corners) {
            if (!is_finite(apply_matrix(*matrix, corner))) {
                return false;
            }
        }
    }
    matrix_ = matrix;
    return true;
}

PercentPoint SurfaceTransform::apply(PercentPoint p) const {
    if (matrix_) {
        return apply_matrix(*matrix_, p);
    }
    switch (orientation_) {
        case 1: return {100.0 - p.x, 100.0 - p.y};
        case 2: return {p.y, 100.0 - p.x};
        case 3: return {100.0 - p.y, p.x};
        default: return p;
    }
}

bool is_finite(PercentPoint phone) { return std::isfinite(phone.x) && std::isfinite(phone.y); }

bool within_bounds(PercentPoint phone) {
    return is_finite(phone) && phone.x >= lower_bound && phone.x <= upper_bound && phone.y >= lower_bound &&
           phone.y <= upper_bound;
}

}  // namespace vokta::runtime_engine::fingers
