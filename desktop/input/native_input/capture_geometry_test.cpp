#include "desktop/input/native_input/capture_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vokta::native_input {
namespace {

using platform::ScreenPoint;
using platform::ScreenRect;
using runtime_engine::engine_bridge::ClipRect;

TEST(CaptureGeometry, RoundsHalfAwayFromZeroIntoThe32BitRange) {
    const std::vector<std::pair<double, std::int32_t>> cases = {
        {2.5, 3}, {-2.5, -3}, {2.4, 2}, {-0.4, 0}, {std::nan(""), 0}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}};
    for (const auto& [value, rounded] : cases) {
        EXPECT_EQ(round_pixel(value), rounded) << value;
    }
}

struct DpiCase {
    std::uint32_t dpi;
    ClipRect frame;
    ClipRect stored;
    ScreenRect applied;  // at the same dpi, client origin (100, 200)
};

TEST(CaptureGeometry, FrameKeptInDeviceIndependentPixels) {
    const std::vector<DpiCase> cases = {
        {144, {0, 0, 300, 150}, {0, 0, 200, 100}, {100, 200, 400, 350}},
        {72, {0, 0, 300, 150}, {0, 0, 300, 150}, {100, 200, 325, 313}},
        {96, {10, 20, 30, 40}, {10, 20, 30, 40}, {110, 220, 140, 260}},
    };
    const platform::ClientArea client{{100, 200}, 800, 600};
    for (const auto& c : cases) {
        const auto stored = to_device_independent(c.frame, c.dpi);
        EXPECT_EQ(stored, c.stored) << c.dpi;
        EXPECT_EQ(frame_on_screen(client, stored, c.dpi), c.applied) << c.dpi;
    }
}

TEST(CaptureGeometry, FrameFollowsTheWindowToAnotherScale) {
    const auto stored = to_device_independent({0, 0, 100, 50}, 144);
    EXPECT_NEAR(stored.width, 66.67, 0.01);
    EXPECT_NEAR(stored.height, 33.33, 0.01);
    const platform::ClientArea client{{0, 0}, 800, 600};
    EXPECT_EQ(frame_on_screen(client, stored, 144), (ScreenRect{0, 0, 100, 50}));
    EXPECT_EQ(frame_on_screen(client, stored, 96), (ScreenRect{0, 0, 67, 33}));
}

TEST(CaptureGeometry, NegativeWidthGivesAnInvalidRectangle) {
    const auto rect = frame_on_screen({{0, 0}, 800, 600}, {50, 0, -20, 10}, 96);
    EXPECT_EQ(rect, (ScreenRect{50, 0, 30, 10}));
    EXPECT_FALSE(is_valid(rect));
    EXPECT_TRUE(is_valid(whole_client({{5, 5}, 1, 1})));
}

struct ParkCase {
    const char* label;
    ScreenRect rect;
    double px;
    double py;
    ScreenPoint expected;
};

TEST(CaptureGeometry, ParkPoint) {
    const std::vector<ParkCase> cases = {
        {"centre rounds away from zero", {0, 0, 101, 101}, 50, 50, {51, 51}},
        {"zero width", {10, 20, 10, 80}, 50, 50, {10, 20}},
        {"clamped percent", {0, 0, 100, 100}, 150, -20, {99, 0}},
        {"right edge kept inside", {0, 0, 100, 100}, 100, 100, {99, 99}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(park_point(c.rect, c.px, c.py), c.expected) << c.label;
    }
}

TEST(CaptureGeometry, CursorPercentClampsAndNeedsASize) {
    const auto inside = percent_of({100, 100, 300, 200}, {150, 125});
    ASSERT_TRUE(inside);
    EXPECT_DOUBLE_EQ(inside->x, 25.0);
    EXPECT_DOUBLE_EQ(inside->y, 25.0);
    const auto outside = percent_of({100, 100, 300, 200}, {0, 500});
    ASSERT_TRUE(outside);
    EXPECT_DOUBLE_EQ(outside->x, 0.0);
    EXPECT_DOUBLE_EQ(outside->y, 100.0);
    EXPECT_FALSE(percent_of({100, 100, 100, 200}, {100, 150}));
}

struct WarpCase {
    const char* label;
    ScreenRect rect;
    ScreenPoint cursor;
    std::optional<ScreenPoint> target;
};

TEST(CaptureGeometry, EdgeWarpMargins) {
    const std::vector<WarpCase> cases = {
        {"100 wide: 8 pixel margin, inside", {0, 0, 100, 100}, {8, 50}, std::nullopt},
        {"100 wide: 8 pixel margin, near", {0, 0, 100, 100}, {7, 50}, ScreenPoint{50, 50}},
        {"400 wide: 20 pixel margin, inside", {0, 0, 400, 400}, {380, 200}, std::nullopt},
        {"400 wide: 20 pixel margin, near", {0, 0, 400, 400}, {381, 200}, ScreenPoint{200, 200}},
        {"400 wide: near the top", {0, 0, 400, 400}, {200, 19}, ScreenPoint{200, 200}},
        {"12 wide warps always", {0, 0, 12, 12}, {6, 6}, ScreenPoint{6, 6}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(edge_warp_target(c.rect, c.cursor), c.target) << c.label;
    }
}

}  // namespace
}  // namespace vokta::native_input
