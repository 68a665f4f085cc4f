#include "desktop/runtime_engine/mappers/recoil.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "desktop/runtime_engine/context/testing/context_fixture.hpp"
#include "desktop/runtime_engine/mappers/dispatch.hpp"

namespace vokta::runtime_engine::mappers {
namespace {

using context::RecoilLevel;
using context::RecoilParams;

TEST(RecoilLevels, Normalisation) {
    struct Case {
        std::vector<std::int32_t> levels, frequencies;
        std::int32_t frequency;
        std::vector<std::int32_t> want_levels, want_frequencies;
    };
    const std::vector<Case> cases = {
        {{3, 0, 0}, {}, 15, {3, 0}, {15, 15}},
        {{}, {}, 20, {1, 0}, {20, 20}},
        {{0, 0}, {9}, 15, {0, 0}, {9, 15}},
        {{3, 5}, {30, 40, 50}, 15, {3, 5, 0}, {30, 40, 15}},
    };
    for (const Case& c : cases) {
        profile::RecoilMapping mapping;
        mapping.levels = c.levels;
        mapping.frequencies = c.frequencies;
        mapping.frequency = c.frequency;
        const RecoilLevels got = normalise_recoil_levels(mapping);
        EXPECT_EQ(got.levels, c.want_levels);
        EXPECT_EQ(got.frequencies, c.want_frequencies);
    }
}

class RecoilTest : public ::testing::Test {
protected:
    RecoilTest() {
        context_.hooks->recoil_level_changed.install([this](const RecoilLevel& l) { levels_.push_back(l); });
        context_.hooks->start_recoil.install([this](const RecoilParams& p) { starts_.push_back(p); });
        context_.hooks->stop_recoil.install([this] { ++stops_; });
        context_.hooks->aiming_active.install([this] { return aiming_; });
    }
    RecoilMapper make(std::vector<std::int32_t> levels, std::vector<std::int32_t> frequencies,
                      const std::string& level_key = "KEYCODE_R", const std::string& fire_key = "BUTTON_PRIMARY") {
        profile::RecoilMapping mapping;
        mapping.levels = std::move(levels);
        mapping.frequencies = std::move(frequencies);
        mapping.shortcut.key_name = level_key;
        mapping.fire_shortcut.key_name = fire_key;
        return RecoilMapper(mapping, context_);
    }

    context::testing::EngineClock clock_;
    context::MapperContext context_ = context::testing::make_context(clock_);
    std::vector<RecoilLevel> levels_;
    std::vector<RecoilParams> starts_;
    int stops_ = 0;
    bool aiming_ = true;
    const rt::KeyEvent level_key_{"KEYCODE_R", "", false};
    const rt::KeyEvent fire_{"BUTTON_PRIMARY", "", false};
};

TEST_F(RecoilTest, LevelKeyCyclesThroughOff) {
    RecoilMapper recoil = make({3, 5}, {});
    for (int i = 0; i < 3; ++i) {
        recoil.on_key_down(level_key_);
    }
    EXPECT_EQ(levels_, (std::vector<RecoilLevel>{{0, 3, 3, 15}, {1, 3, 5, 15}, {2, 3, 0, 15}}));
    EXPECT_TRUE(starts_.empty());
}

TEST_F(RecoilTest, FirePeriodFollowsTheClampedFrequency) {
    struct Case {
        std::int32_t frequency;
        double period;
    };
    for (const Case& c : {Case{0, 1000.0}, Case{500, 1000.0 / 240}, Case{20, 50.0}}) {
        starts_.clear();
        RecoilMapper recoil = make({4}, {c.frequency});
        recoil.on_key_down(level_key_);
        recoil.on_key_down(fire_);
        ASSERT_EQ(starts_.size(), 1U);
        EXPECT_EQ(starts_[0], (RecoilParams{false, {1, 1}, 4.0, c.period, true}));
    }
}

TEST_F(RecoilTest, FireWhileNotAimingOnlyStops) {
    aiming_ = false;
    RecoilMapper recoil = make({4}, {});
    recoil.on_key_down(fire_);
    recoil.on_key_up(fire_);
    EXPECT_TRUE(starts_.empty());
    EXPECT_EQ(stops_, 1);
}

TEST_F(RecoilTest, SameKeyForBothCyclesAndStops) {
    RecoilMapper recoil = make({4}, {}, "KEYCODE_R", "KEYCODE_R");
    recoil.on_key_down(level_key_);
    recoil.on_key_up(level_key_);
    EXPECT_EQ(levels_.size(), 1U);
    EXPECT_TRUE(starts_.empty());
    EXPECT_EQ(stops_, 1);
}

TEST_F(RecoilTest, ShutdownSilencesBothKeys) {
    RecoilMapper recoil = make({4, 6}, {});
    recoil.on_key_down(level_key_);
    recoil.shutdown();
    levels_.clear();
    recoil.on_key_down(level_key_);
    recoil.on_key_down(fire_);
    recoil.on_key_up(fire_);
    EXPECT_TRUE(levels_.empty());
    EXPECT_TRUE(starts_.empty());
    EXPECT_EQ(stops_, 0);
    EXPECT_EQ(recoil.level(), (RecoilLevel{2, 3, 0, 15}));
}

TEST_F(RecoilTest, WheelStepsBothWaysAndBusyMapperIsSkipped) {
    RecoilMapper recoil = make({4, 6}, {});
    EXPECT_EQ(recoil.step(-1).index, 0U);
    EXPECT_EQ(recoil.step(-1).index, 1U);
    EXPECT_EQ(recoil.step(1).index, 0U);
    EXPECT_EQ(recoil.step(0).index, 2U);

    auto cell = std::make_shared<RecoilCell>(recoil);
    const MapperHandle handle = cell;
    auto busy = cell->try_borrow();
    dispatch_key_down(handle, level_key_);
    EXPECT_TRUE(levels_.empty());
}

}  // namespace
}  // namespace vokta::runtime_engine::mappers
