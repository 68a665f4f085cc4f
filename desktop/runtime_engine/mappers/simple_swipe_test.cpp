#include "desktop/runtime_engine/mappers/simple_swipe.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/runtime_engine/context/testing/context_fixture.hpp"
#include "desktop/runtime_engine/mappers/testing/numbers.hpp"
#include "desktop/runtime_engine/mappers/testing/touch_timeline.hpp"

namespace vokta::runtime_engine::mappers {
namespace {

using testing::inf;
using testing::nan;

using profile::SwipeDirection;
using profile::SwipeMode;

using testing::Touch;

TEST(SwipePath, PointCountsSpacingAndEnds) {
    struct Case {
        double duration;
        context::PixelPoint from, to;
        std::size_t count;
        std::vector<double> xs;  // every point's x when not empty
        double delay;
    };
    const std::vector<Case> cases = {
        {100, {0, 0}, {120, 0}, 13, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}, 8},
        {40, {100, 500}, {200, 500}, 5, {100, 125, 150, 175, 200}, 8},
        {8, {100, 500}, {200, 500}, 1, {200}, 8},
        {0, {100, 500}, {200, 500}, 1, {200}, 8},
        {-20, {100, 500}, {200, 500}, 1, {200}, 8},
        {nan, {100, 500}, {200, 500}, 1, {200}, 8},
        {20, {0, 0}, {0.5, 0}, 3, {0, 0, 0.5}, 8},  // whole pixels but the exact end
        {1e9, {0, 0}, {9999, 0}, max_swipe_points, {}, 1e9 / 10000},
        {inf, {0, 0}, {9999, 0}, max_swipe_points, {}, inf},
    };
    for (const Case& c : cases) {
        const std::vector<PathPoint> path = build_swipe_path(c.from, c.to, c.duration);
        ASSERT_EQ(path.size(), c.count) << c.duration;
        if (!c.xs.empty()) {
            std::vector<double> xs;
            for (const PathPoint& p : path) {
                xs.push_back(p.x);
            }
            EXPECT_EQ(xs, c.xs) << c.duration;
        }
        EXPECT_EQ(path.back().x, c.to.x) << c.duration;
        EXPECT_EQ(path.front().delay, c.delay) << c.duration;
    }
}

class SwipeTest : public ::testing::Test {
protected:
    // 1000 x 1000 so percent points are whole pixels: (10, 50) % is (100, 500) px.
    std::shared_ptr<SimpleSwipeCell> make(SwipeMode mode, SwipeDirection direction = SwipeDirection::FixedToFixed,
                                          double duration = 40) {
        profile::SimpleSwipeMapping mapping;
        mapping.mode = mode;
        mapping.direction = direction;
        mapping.duration = duration;
        mapping.start = {10, 50};
        mapping.end = {20, 50};
        mapping.offset = {20, 0};
        return SimpleSwipeMapper::create(mapping, context_, 1);
    }

    // Runs the clock millisecond by millisecond to `until`, pressing and releasing on the way.
    void drive(const std::shared_ptr<SimpleSwipeCell>& swipe, std::optional<double> press,
               std::optional<double> release, double until) {
        for (double t = clock_.ms(); t <= until; t += 1) {
            clock_.run_to(t);
            if (press && *press == t) {
                swipe->try_borrow()->on_key_down(key_);
            }
            if (release && *release == t) {
                swipe->try_borrow()->on_key_up(key_);
            }
            clock_.run_to(t);
            timeline_.collect();
        }
    }
    void set_pointer(double x, double y) { *context_.pointer->try_borrow() = {x, y}; }

    context::testing::EngineClock clock_;
    context::MapperContext context_ = context::testing::make_context(clock_, 1000, 1000);
    testing::TouchTimeline timeline_{clock_, context_};
    std::vector<Touch>& touches_ = timeline_.touches;
    const rt::KeyEvent key_{"KEYCODE_E", "", false};
};

TEST_F(SwipeTest, ModesTiming) {
    struct Case {
        SwipeMode mode;
        double release;
        // When each report goes out: the walk's points from 100 to 200 px in order, then the lift.
        std::vector<double> at;
    };
    const std::vector<Case> cases = {
        {SwipeMode::Instant, 60, {10, 10, 18, 26, 34, 42}},
        {SwipeMode::SwipeThenHold, 60, {10, 10, 18, 26, 34, 60}},
        // Released mid-walk: the lift comes at once and the rest of the walk moves nothing.
        {SwipeMode::SwipeThenHold, 20, {10, 10, 18, 20}},
        {SwipeMode::HoldThenSwipe, 60, {10, 60, 68, 76, 84, 92}},
    };
    const std::vector<long> walk = {100, 125, 150, 175, 200};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        touches_.clear();
        const auto swipe = make(c.mode);
        const double start = clock_.ms() + 1;
        drive(swipe, start + 10, start + c.release, start + 200);
        for (Touch& t : touches_) {
            t.at -= start;
        }
        std::vector<Touch> expected;
        for (std::size_t i = 0; i + 1 < c.at.size(); ++i) {
            expected.push_back({c.at[i], true, walk[i], 500});
        }
        expected.push_back({c.at.back(), false, walk[c.at.size() - 2], 500});
        EXPECT_EQ(touches_, expected);
        EXPECT_FALSE(swipe->try_borrow()->active());
    }
}

TEST_F(SwipeTest, OnePointSwipeDownsAtTheEndAndLiftsInTheSamePass) {
    const auto swipe = make(SwipeMode::Instant, SwipeDirection::FixedToFixed, 8);
    drive(swipe, 0, std::nullopt, 20);
    EXPECT_EQ(touches_, (std::vector<Touch>{{0, true, 200, 500}, {0, false, 200, 500}}));
}

TEST_F(SwipeTest, PressDuringAWalkIsIgnoredAndOneAfterItSwipesAgain) {
    const auto swipe = make(SwipeMode::Instant);
    drive(swipe, 0, std::nullopt, 20);
    drive(swipe, 21, std::nullopt, 60);  // the walk lifts at 32
    const std::size_t one_swipe = touches_.size();
    EXPECT_EQ(one_swipe, 6U);
    drive(swipe, 61, std::nullopt, 120);
    EXPECT_EQ(touches_.size(), 2 * one_swipe);
}

TEST_F(SwipeTest, PointerDirections) {
    struct Case {
        SwipeDirection direction;
        context::PixelPoint pointer;  // percent
        std::vector<long> xs;
    };
    const std::vector<Case> cases = {
        {SwipeDirection::FixedToMouse, {40, 50}, {100, 175, 250, 325, 400, 400}},
        {SwipeDirection::MouseToFixed, {40, 50}, {400, 350, 300, 250, 200, 200}},
        {SwipeDirection::MouseOffset, {30, 50}, {300, 350, 400, 450, 500, 500}},
        // Beyond the right edge the walk stays on the last column.
        {SwipeDirection::MouseOffset, {90, 50}, {900, 950, 999, 999, 999, 999}},
    };
    for (const Case& c : cases) {
        touches_.clear();
        set_pointer(c.pointer.x, c.pointer.y);
        const auto swipe = make(SwipeMode::Instant, c.direction);
        drive(swipe, clock_.ms() + 1, std::nullopt, clock_.ms() + 60);
        EXPECT_EQ(timeline_.xs(), c.xs) << static_cast<int>(c.direction) << " " << c.pointer.x;
    }
}

TEST_F(SwipeTest, OffsetBeyondA1080ScreenClampsTo1079) {
    context_ = context::testing::make_context(clock_, 1080, 1920);
    set_pointer(90, 50);
    const auto swipe = make(SwipeMode::Instant, SwipeDirection::MouseOffset);
    drive(swipe, 0, std::nullopt, 60);
    // From 972 toward 1188 in 54 px steps.
    EXPECT_EQ(timeline_.xs(), (std::vector<long>{972, 1026, 1079, 1079, 1079, 1079}));
}

TEST_F(SwipeTest, ResetAndShutdownStopTheWalk) {
    const auto swipe = make(SwipeMode::Instant);
    drive(swipe, 0, std::nullopt, 9);
    swipe->try_borrow()->reset();
    drive(swipe, std::nullopt, std::nullopt, 60);
    EXPECT_EQ(touches_, (std::vector<Touch>{
                            {0, true, 100, 500}, {0, true, 125, 500}, {8, true, 150, 500}, {9, false, 150, 500}}));
    EXPECT_FALSE(swipe->try_borrow()->active());

    touches_.clear();
    swipe->try_borrow()->shutdown();
    drive(swipe, 61, 70, 120);
    EXPECT_TRUE(touches_.empty());
    EXPECT_TRUE(swipe->try_borrow()->path().empty());
}

TEST_F(SwipeTest, PrimaryButtonSwipesOnlyWhileAiming) {
    const auto swipe = make(SwipeMode::Instant);
    const rt::KeyEvent primary{"BUTTON_PRIMARY", "", false};
    swipe->try_borrow()->on_key_down(primary);
    drive(swipe, std::nullopt, std::nullopt, 60);
    EXPECT_TRUE(touches_.empty());
    context_.hooks->aiming_active.install([] { return true; });
    swipe->try_borrow()->on_key_down(primary);
    drive(swipe, std::nullopt, std::nullopt, 120);
    EXPECT_EQ(touches_.size(), 6U);
}

TEST_F(SwipeTest, OnlyTheFirstPointIsJittered) {
    *context_.random_offset->try_borrow() = {5.0, true};  // up to 50 px either way
    const auto swipe = make(SwipeMode::Instant);
    drive(swipe, 0, std::nullopt, 60);
    ASSERT_EQ(touches_.size(), 6U);
    EXPECT_NE(touches_[0], (Touch{0, true, 100, 500}));
    EXPECT_EQ(touches_[1], (Touch{0, true, 125, 500}));
    EXPECT_EQ(touches_[4], (Touch{24, true, 200, 500}));
}

}  // namespace
}  // namespace vokta::runtime_engine::mappers
