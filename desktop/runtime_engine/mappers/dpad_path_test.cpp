#include "desktop/runtime_engine/mappers/dpad_path.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/runtime_engine/context/testing/context_fixture.hpp"
#include "desktop/runtime_engine/mappers/testing/numbers.hpp"

namespace vokta::runtime_engine::mappers {
namespace {

using testing::inf;
using testing::nan;

using D = DpadDirection;

TEST(DpadAxes, NewestKeyIsComparedOnlyWithTheOneKeptBeforeIt) {
    struct Case {
        std::vector<D> held;
        DpadAxes want;
    };
    const std::vector<Case> cases = {
        {{}, {0, 0}},
        {{D::right}, {1, 0}},
        {{D::right, D::left}, {-1, 0}},
        {{D::right, D::up, D::left}, {1, 1}},
        {{D::up, D::right}, {1, 1}},
        {{D::down, D::up}, {0, 1}},
        {{D::left, D::down}, {-1, -1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dpad_axes(c.held), c.want) << c.held.size();
    }
}

TEST(DpadTickPeriod, TruncatedAtLeastOneAndNoneWhenNotFinite) {
    struct Case {
        double frequency;
        std::optional<double> want;
    };
    const std::vector<Case> cases = {
        {60, 16}, {2000, 1}, {1000, 1}, {30, 33}, {0, std::nullopt}, {-0.0, std::nullopt}, {nan, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dpad_tick_period(c.frequency), c.want) << c.frequency;
    }
}

TEST(ApproachFractions, RampScaledOrFollowedByCruiseSteps) {
    struct Case {
        double dist, min_step, max_step;
        bool first_plan;
        std::vector<double> want;
    };
    const std::vector<Case> cases = {
        // ramp 10, 17.5, 25, 32.5, 40 scaled by 3/125
        {3, 10, 40, true, {0.08, 0.22, 0.42, 0.68, 1}},
        // defaults for steps not above 0 or not numbers
        {3, 0, -5, true, {0.08, 0.22, 0.42, 0.68, 1}},
        {3, nan, nan, true, {0.08, 0.22, 0.42, 0.68, 1}},
        // ramp 125, one cruise step of 40, remainder 35
        {200, 10, 40, true, {0.05, 0.1375, 0.2625, 0.425, 0.625, 0.825, 1}},
        // a re-plan starts at the middle speed: 25, 28.75, 32.5, 36.25, 40 over 162.5
        {162.5, 10, 40, false, {25 / 162.5, 53.75 / 162.5, 86.25 / 162.5, 122.5 / 162.5, 1}},
        {0, 10, 40, true, {}},
    };
    for (const Case& c : cases) {
        const std::vector<double> got = approach_fractions(c.dist, c.min_step, c.max_step, c.first_plan);
        ASSERT_EQ(got.size(), c.want.size()) << c.dist;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], c.want[i], 1e-12) << c.dist << " step " << i;
        }
    }
}

TEST(ApproachFractions, StepsHaveAFloorAndPathsACap) {
    struct Case {
        double dist, step;
        std::size_t want_points;
    };
    const std::vector<Case> cases = {
        {100, 0.001, 100},                       // steps of 1 px: five ramp steps and 95 more
        {1e9, 0.001, max_dpad_path_points},      // coarsened to fit
        {1e300, 40, max_dpad_path_points},
    };
    for (const Case& c : cases) {
        const std::vector<double> got = approach_fractions(c.dist, c.step, c.step, true);
        ASSERT_FALSE(got.empty());
        EXPECT_LE(got.size(), c.want_points) << c.dist;
        EXPECT_GE(got.size(), c.want_points - 1) << c.dist;
        EXPECT_NEAR(got.back(), 1.0, 1e-9) << c.dist;
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << c.dist;
    }
}

TEST(JitterPointCount, TicksInOnePeriodCapped) {
    struct Case {
        double period_ms, frequency;
        std::size_t want;
    };
    const std::vector<Case> cases = {
        {100, 60, 6}, {10, 60, 0},   {1e12, 60, max_dpad_path_points}, {nan, 60, 0}, {100, 0, 0},
        {-50, 60, 0}, {100, nan, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jitter_point_count(c.period_ms, c.frequency), c.want) << c.period_ms << " @ " << c.frequency;
    }
}

class DpadPlannerTest : public ::testing::Test {
protected:
    DpadPlannerTest() {
        motion_.centre = motion_.rest_point = motion_.position_now = PixelPoint{200, 1500};
        motion_.radius_now = 108;
    }
    [[nodiscard]] DpadPlanner planner() const { return DpadPlanner(config_, context_); }
    void set_random_offset(bool enabled, double amount = 0.5) {
        *context_.random_offset->try_borrow() = context::RandomOffsetState{amount, enabled};
    }
    void hold_down(std::vector<D> held) {
        motion_.held_order = std::move(held);
        motion_.down = true;
        motion_.origin = motion_.centre;
    }

    context::testing::EngineClock clock_;
    context::MapperContext context_ = context::testing::make_context(clock_);
    profile::DpadMapping config_;
    DpadMotion motion_;
};

TEST_F(DpadPlannerTest, TargetsFollowTheHeldKeysAndKeepOffTheEdges) {
    struct Case {
        std::vector<D> held;
        double angle, radius;
        PixelPoint want;
    };
    const std::vector<Case> cases = {
        {{D::right}, 0, 108, {308, 1500}},
        {{D::up, D::right}, 45, 108, {276, 1424}},
        {{D::left}, 0, 108, {92, 1500}},
        {{D::up}, 0, 108, {200, 1392}},
        {{D::down, D::left}, 30, 108, {107, 1553}},  // trunc(cos 30° · 108) = 93, trunc(sin 30° · 108) = 53
        {{}, 0, 108, {200, 1500}},
        {{D::right}, 0, 5000, {1060, 1500}},
        {{D::down}, 0, 5000, {200, 1900}},
        {{D::up, D::left}, 45, 5000, {20, 20}},
    };
    for (const Case& c : cases) {
        config_.angle = c.angle;
        motion_.radius_now = c.radius;
        hold_down(c.held);
        planner().plan(motion_);
        EXPECT_EQ(motion_.target, c.want) << c.held.size() << " keys, radius " << c.radius;
    }
}

TEST_F(DpadPlannerTest, EdgeClampTakesNanAsTheMargin) {
    EXPECT_EQ(planner().edge_clamp(PixelPoint{nan, nan}), (PixelPoint{20, 20}));
    EXPECT_EQ(planner().edge_clamp(PixelPoint{-3, 5000.7}), (PixelPoint{20, 1900}));
    EXPECT_EQ(planner().edge_clamp(PixelPoint{500.9, 700.2}), (PixelPoint{500, 700}));
}

TEST_F(DpadPlannerTest, OffsetDrawsNothingWhenOffAndHalvesOnTheAxes) {
    const double first_draw = rt::Rt(nullptr, 1).random();
    EXPECT_EQ(planner().dpad_offset(motion_, PixelPoint{300, 1600}), (PixelPoint{300, 1600}));
    EXPECT_EQ(clock_.rt->random(), first_draw);  // the offset left the generator untouched

    set_random_offset(true, 0.5);
    struct Case {
        PixelPoint p;
        double max_x, max_y;  // 0.25 % on an axis through the rest point, 0.5 % off it
    };
    const std::vector<Case> cases = {
        {{200, 1500}, 2.7, 4.8}, {{300, 1500}, 2.7, 4.8}, {{200, 1400}, 2.7, 4.8}, {{300, 1600}, 5.4, 9.6}};
    for (const Case& c : cases) {
        double spread_x = 0;
        double spread_y = 0;
        for (int i = 0; i < 400; ++i) {
            const PixelPoint got = planner().dpad_offset(motion_, c.p);
            EXPECT_EQ(got.x, std::trunc(got.x));
            spread_x = std::max(spread_x, std::abs(got.x - c.p.x));
            spread_y = std::max(spread_y, std::abs(got.y - c.p.y));
        }
        EXPECT_LE(spread_x, c.max_x) << c.p.x << "," << c.p.y;
        EXPECT_LE(spread_y, c.max_y) << c.p.x << "," << c.p.y;
        EXPECT_GE(spread_x, std::floor(c.max_x)) << c.p.x << "," << c.p.y;
    }
}

TEST_F(DpadPlannerTest, HumanLikePathEndsOnTheTargetAndPlansFasterAfterwards) {
    config_.enable_human_like_movement = true;
    config_.min_step_size = 10;
    config_.max_step_size = 40;
    struct Case {
        double radius;
        std::size_t points;
    };
    // 3 px: the five scaled ramp steps; 400 px: the ramp, six cruise steps of 40 and 35 px more.
    for (const Case& c : {Case{3, 5}, Case{400, 12}}) {
        motion_.position_now = motion_.centre;
        motion_.first_plan = true;
        motion_.radius_now = c.radius;
        hold_down({D::right});
        planner().plan(motion_);
        ASSERT_EQ(motion_.path.size(), c.points) << c.radius;
        EXPECT_EQ(motion_.path.back(), motion_.target);
        EXPECT_EQ(motion_.target, (PixelPoint{200 + c.radius, 1500}));
        EXPECT_TRUE(motion_.path_active);
        EXPECT_FALSE(motion_.first_plan);
        const double arc_limit = 0.03 * 1080 + 3;
        for (const PixelPoint& p : motion_.path) {
            EXPECT_LE(std::abs(p.y - 1500), arc_limit) << c.radius;
            EXPECT_GE(p.x, 198);
            EXPECT_LE(p.x, 202 + c.radius);
        }
    }
    motion_.position_now = motion_.target;  // already there: one point, speed kept
    motion_.first_plan = true;
    planner().plan(motion_);
    EXPECT_EQ(motion_.path, (std::vector<PixelPoint>{motion_.target}));
    EXPECT_TRUE(motion_.first_plan);
}

TEST_F(DpadPlannerTest, JitterSwingRunsBesideTheTarget) {
    config_.frequency = 60;
    config_.jitter_amplitude = 1;  // 10.8 px
    struct Case {
        double period_ms;
        std::size_t points;
    };
    for (const Case& c : {Case{100, 6}, Case{10, 0}, Case{1e12, max_dpad_path_points}}) {
        config_.jitter_period_ms = c.period_ms;
        hold_down({D::right});
        motion_.target = motion_.position_now = PixelPoint{308, 1500};
        motion_.path = {PixelPoint{1, 1}};
        ASSERT_TRUE(planner().plan_jitter(motion_));
        ASSERT_EQ(motion_.path.size(), c.points) << c.period_ms;
        EXPECT_EQ(motion_.path_index, 0U);
        for (const PixelPoint& p : motion_.path) {
            EXPECT_LE(std::abs(p.x - 308), 3) << c.period_ms;
            EXPECT_LE(std::abs(p.y - 1500), 10.8 + 3) << c.period_ms;
        }
    }
    motion_.target = *motion_.origin;
    motion_.path = {PixelPoint{1, 1}};
    EXPECT_FALSE(planner().plan_jitter(motion_));
    EXPECT_EQ(motion_.path, (std::vector<PixelPoint>{PixelPoint{1, 1}}));
}

TEST_F(DpadPlannerTest, DirectStepSnapsCreepsOrStrides) {
    struct Case {
        const char* what;
        double min_step, max_step, since_press;
        double min_moved, max_moved;  // distance moved toward the target at (308, 1500)
        bool snapped;
    };
    const std::vector<Case> cases = {
        {"zero bounds stand still", 0, 0, 100, 0, 0, false},
        {"a negative bound does not back away", 0, -5, 100, 0, 0, false},
        {"min step covering the distance snaps", 200, 300, 100, 108, 108, true},
        {"first 20 ms creep a pixel per axis", 1, 20, 5, 1, 1.5, false},
        {"later steps stride up to the max", 1, 20, 100, 17, 20, false},
    };
    for (const Case& c : cases) {
        config_.min_step_size = c.min_step;
        config_.max_step_size = c.max_step;
        hold_down({D::right});
        motion_.position_now = PixelPoint{200, 1500};
        motion_.target = PixelPoint{308, 1500};
        motion_.press_time = 1000;
        const PixelPoint got = planner().direct_step(motion_, 1000 + c.since_press);
        const double moved = std::hypot(got.x - 200, got.y - 1500);
        EXPECT_GE(moved, c.min_moved) << c.what;
        EXPECT_LE(moved, c.max_moved) << c.what;
        EXPECT_GE(got.x, 200) << c.what;
        EXPECT_EQ(got == motion_.target, c.snapped) << c.what;
    }
}

}  // namespace
}  // namespace vokta::runtime_engine::mappers
