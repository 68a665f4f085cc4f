#include "testing/phone_app/screen_geometry.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace vokta::testing::phone_app {
namespace {

constexpr ScreenGeometry phone{};  // 1080 x 2400, panel and display alike
constexpr ScreenGeometry tablet{{1600.0, 2560.0}, {2560.0, 1600.0}, 90};
constexpr ScreenGeometry letterboxed{{1080.0, 1920.0}, {1080.0, 1440.0}};  // a 3:4 display on a 9:16 panel

std::uint32_t logical(double percent) { return static_cast<std::uint32_t>(std::lround(percent / 100.0 * 32767.0)); }

ScreenGeometry with(ScreenGeometry g, LandingFault fault) {
    g.fault = fault;
    return g;
}

TEST(ScreenGeometry, LandsEachTouchWhereTheScreenShowsIt) {
    ScreenGeometry offset = phone;
    offset.offset_u = offset.offset_v = 0.02;
    ScreenGeometry rescaled = phone;
    rescaled.scale_u = 1.03;
    rescaled.offset_u = 0.01;
    ScreenGeometry bars = letterboxed;
    bars.bars_land = true;
    ScreenGeometry desktop_guess = tablet;  // the same tablet taken to be turned the other way
    desktop_guess.panel_turn = 270;
    ScreenGeometry still = phone;  // a phone that never leaves rotation 0
    still.rotations = std::array<std::uint16_t, 3>{0, 0, 0};

    struct Case {
        const char* what;
        ScreenGeometry geometry;
        SurfaceDirection direction;
        double x_pct, y_pct;
        std::optional<ScreenPixel> lands;
    };
    using enum SurfaceDirection;
    const Case cases[] = {
        {"identity, portrait", phone, Portrait, 25, 10, ScreenPixel{270, 240}},
        {"identity, landscape turns by 90", phone, Landscape, 25, 10, ScreenPixel{240, 810}},
        {"identity, reverse landscape turns by 270", phone, ReverseLandscape, 25, 10, ScreenPixel{2160, 270}},
        {"rot90", with(phone, LandingFault::Rot90), Portrait, 25, 10, ScreenPixel{108, 1800}},
        {"rot180", with(phone, LandingFault::Rot180), Portrait, 25, 10, ScreenPixel{810, 2160}},
        {"rot270", with(phone, LandingFault::Rot270), Portrait, 25, 10, ScreenPixel{972, 600}},
        {"x flipped", with(phone, LandingFault::FlipX), Portrait, 25, 10, ScreenPixel{810, 240}},
        {"y flipped", with(phone, LandingFault::FlipY), Portrait, 25, 10, ScreenPixel{270, 2160}},
        {"axes swapped", with(phone, LandingFault::SwapAxes), Portrait, 25, 10, ScreenPixel{108, 600}},
        {"rot90 after the landscape turn", with(phone, LandingFault::Rot90), Landscape, 25, 10, ScreenPixel{1800, 972}},
        {"offset by 0.02", offset, Portrait, 25, 10, ScreenPixel{291.6, 288}},
        {"wrong letterbox 1.03 u + 0.01", rescaled, Portrait, 25, 10, ScreenPixel{288.9, 240}},
        {"letterbox centre", letterboxed, Portrait, 50, 50, ScreenPixel{540, 720}},
        {"letterbox bar: no landing", letterboxed, Portrait, 25, 2, std::nullopt},
        {"letterbox bar hit lands on the edge", bars, Portrait, 25, 2, ScreenPixel{270, 0}},
        {"tablet panel turned 90, portrait", tablet, Portrait, 25, 10, ScreenPixel{400, 256}},
        {"same tablet with the panel turned 270: half a turn away", desktop_guess, Portrait, 25, 10,
         ScreenPixel{1200, 2304}},
        {"tablet landscape is its rotation 0", tablet, Landscape, 25, 10, ScreenPixel{256, 1200}},
        {"rotation never applied", still, Landscape, 25, 10, ScreenPixel{270, 240}},
        {"far corner", phone, Portrait, 100, 100, ScreenPixel{1080, 2400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto landed = land_touch(c.geometry, c.direction, logical(c.x_pct), logical(c.y_pct));
        ASSERT_EQ(landed.has_value(), c.lands.has_value());
        if (!landed) continue;
        EXPECT_NEAR(landed->x, c.lands->x, 0.5);
        EXPECT_NEAR(landed->y, c.lands->y, 0.5);
    }
}

TEST(ScreenGeometry, RotationAndScreenSizeFollowTheNaturalOrientation) {
    struct Case {
        const char* what;
        ScreenGeometry geometry;
        SurfaceDirection direction;
        std::uint16_t rotation;
        PanelSize size;
    };
    using enum SurfaceDirection;
    const Case cases[] = {
        {"tall phone, portrait", phone, Portrait, 0, {1080, 2400}},
        {"tall phone, landscape", phone, Landscape, 90, {2400, 1080}},
        {"tall phone, reverse landscape", phone, ReverseLandscape, 270, {2400, 1080}},
        {"wide tablet, portrait", tablet, Portrait, 270, {1600, 2560}},
        {"wide tablet, landscape", tablet, Landscape, 0, {2560, 1600}},
        {"wide tablet, reverse landscape", tablet, ReverseLandscape, 180, {2560, 1600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(screen_rotation(c.geometry, c.direction), c.rotation);
        EXPECT_EQ(screen_size(c.geometry, c.direction).w, c.size.w);
        EXPECT_EQ(screen_size(c.geometry, c.direction).h, c.size.h);
    }
}

TEST(ScreenGeometry, KnowsExactlyTheThreeDirectionWords) {
    EXPECT_EQ(direction_from_word("portrait"), SurfaceDirection::Portrait);
    EXPECT_EQ(direction_from_word("landscape"), SurfaceDirection::Landscape);
    EXPECT_EQ(direction_from_word("reverseLandscape"), SurfaceDirection::ReverseLandscape);
    for (const char* word : {"Portrait", "reverse_landscape", "", "portrait "}) {
        EXPECT_FALSE(direction_from_word(word)) << word;
    }
}

}  // namespace
}  // namespace vokta::testing::phone_app
