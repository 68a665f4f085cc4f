#pragma once
// How a position in percent of the mapping surface lands on the phone's surface: either the
// display's affine matrix or one of four quarter-turns, followed by the bounds check that keeps
// slightly-off positions (within one percent of an edge) and refuses the rest.
#include <array>
#include <cstdint>
#include <optional>

namespace vokta::runtime_engine::fingers {

struct PercentPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const PercentPoint&, const PercentPoint&) = default;
};

// (a, b, c, d, e, f): X = a·x + b·y + c, Y = d·x + e·y + f.
using AffineMatrix = std::array<double, 6>;

class SurfaceTransform {
public:
    // Quarter-turns 0 to 3; anything else is refused and the previous rotation stays.
    bool set_orientation(std::uint8_t rotation);
    // A matrix takes precedence over the rotation while it is set. A matrix with a non-finite
    // entry, or one that overflows on the surface's corners, is refused and the previous stays.
    bool set_matrix(const std::optional<AffineMatrix>& matrix);

    [[nodiscard]] std::uint8_t orientation() const { return orientation_; }
    [[nodiscard]] const std::optional<AffineMatrix>& matrix() const { return matrix_; }

    [[nodiscard]] PercentPoint apply(PercentPoint point) const;

private:
    std::uint8_t orientation_ = 0;
    std::optional<AffineMatrix> matrix_;
};

// Both components finite and within -1 to 101 inclusive.
bool within_bounds(PercentPoint phone);
bool is_finite(PercentPoint phone);

}  // namespace vokta::runtime_engine::fingers
