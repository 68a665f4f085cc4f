#include "desktop/runtime_engine/fingers/surface_transform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vokta::runtime_engine::fingers {
namespace {

TEST(SurfaceTransformTest, BoundsAreInclusiveAndFinite) {
    struct Case {
        PercentPoint point;
        bool inside;
    };
    const std::vector<Case> cases = {
        {{-1, 101}, true},      {{101, -1}, true},          {{101.0001, 50}, false},
        {{50, -1.0001}, false}, {{std::nan(""), 0}, false}, {{0, HUGE_VAL}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(within_bounds(c.point), c.inside) << c.point.x << "," << c.point.y;
    }
}

TEST(SurfaceTransformTest, ClearingTheMatrixReturnsToTheRotation) {
    SurfaceTransform transform;
    ASSERT_TRUE(transform.set_orientation(3));
    ASSERT_TRUE(transform.set_matrix(AffineMatrix{0, 1, 0, 1, 0, 0}));
    EXPECT_EQ(transform.apply({10, 20}), (PercentPoint{20, 10}));
    ASSERT_TRUE(transform.set_matrix(std::nullopt));
    EXPECT_EQ(transform.apply({10, 20}), (PercentPoint{80, 10}));
    EXPECT_FALSE(transform.set_orientation(255));
    EXPECT_EQ(transform.orientation(), 3);
}

}  // namespace
}  // namespace vokta::runtime_engine::fingers
