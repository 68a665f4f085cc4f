#include "desktop/runtime_engine/rt/rt.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "testing/fake_clock.hpp"

namespace vokta::runtime_engine::rt {
namespace {

class RtTest : public ::testing::Test {
protected:
    std::shared_ptr<double> clock_ = std::make_shared<double>(0.0);
    std::shared_ptr<Rt> rt_ = Rt::create([clock = clock_] { return *clock; }, 1);
    std::vector<int> fired_;

    void advance_to(double ms) {
        *clock_ = ms;
        rt_->run_due();
    }
};

TEST_F(RtTest, XorshiftVectorsFromStateOne) {
    std::uint64_t state = 1;
    EXPECT_DOUBLE_EQ(xorshift_next(state), 0.28083505005035947);
    EXPECT_EQ(state, 0x2000001ULL);
    EXPECT_DOUBLE_EQ(xorshift_next(state), 0.6711372530266764);
    EXPECT_EQ(state, 0x4004000802801ULL);
    EXPECT_DOUBLE_EQ(xorshift_next(state), 0.7258461452833668);
    EXPECT_EQ(state, 0xD004003202803ULL);
    EXPECT_DOUBLE_EQ(rt_->random(), 0.28083505005035947);
}

TEST_F(RtTest, IntervalKeepsItsPhaseWhenLate) {
    std::vector<double> seen;
    rt_->set_interval(10, [&] { seen.push_back(*clock_); });
    advance_to(35);
    EXPECT_EQ(seen.size(), 3U);
    EXPECT_EQ(rt_->next_deadline(), 40.0);
    advance_to(39.9);
    EXPECT_EQ(seen.size(), 3U);
    advance_to(40);
    EXPECT_EQ(seen.size(), 4U);
}

TEST_F(RtTest, FiresByDeadlineThenId) {
    rt_->set_timeout(5, [&] { fired_.push_back(1); });
    rt_->set_timeout(3, [&] { fired_.push_back(2); });
    rt_->set_timeout(5, [&] { fired_.push_back(3); });
    rt_->set_timeout(-4, [&] { fired_.push_back(4); });
    rt_->set_timeout(std::nan(""), [&] { fired_.push_back(5); });
    advance_to(10);
    EXPECT_EQ(fired_, (std::vector<int>{4, 5, 2, 1, 3}));
    EXPECT_FALSE(rt_->next_deadline().has_value());
}

TEST_F(RtTest, CallbacksMayArmAndClearTimers) {
    rt_->set_timeout(1, [&] {
        fired_.push_back(1);
        rt_->set_timeout(0, [&] { fired_.push_back(2); });
    });
    TimerId self = 0;
    self = rt_->set_interval(0.2, [&] {
        fired_.push_back(3);
        rt_->clear_timer(self);
    });
    rt_->clear_timer(12345);
    advance_to(5);
    EXPECT_EQ(fired_, (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(rt_->timer_count(), 0U);
}

TEST_F(RtTest, SubMillisecondIntervalRunsEveryMillisecond) {
    int count = 0;
    rt_->set_interval(0.2, [&] { ++count; });
    advance_to(0.9);
    EXPECT_EQ(count, 0);
    advance_to(3);
    EXPECT_EQ(count, 3);
}

TEST_F(RtTest, InfiniteDelayIsNeverDue) {
    rt_->set_timeout(std::numeric_limits<double>::infinity(), [&] { fired_.push_back(1); });
    rt_->set_timeout(2e15, [&] { fired_.push_back(2); });
    EXPECT_FALSE(rt_->next_deadline().has_value());
    advance_to(std::numeric_limits<double>::max());
    EXPECT_TRUE(fired_.empty());
}

TEST_F(RtTest, SelfRearmingZeroTimerIsCappedPerPass) {
    std::size_t count = 0;
    std::function<void()> again = [&] {
        ++count;
        rt_->set_timeout(0, again);
    };
    rt_->set_timeout(0, again);
    rt_->run_due();
    EXPECT_EQ(count, max_firings_per_pass);
    rt_->run_due();
    EXPECT_EQ(count, 2 * max_firings_per_pass);
}

TEST(RtSeed, WallClockSeedIsOddOffsetOfNanoseconds) {
    using std::chrono::system_clock;
    struct Case {
        std::int64_t nanos;  // since the Unix epoch
        std::uint64_t seed;
    };
    const std::vector<Case> cases = {
        {0, 1},
        {99, 1},  // nanoseconds below a whole 100-nanosecond unit are dropped
        {100, 101},
        {1'700'000'000'123'456'789, 1'700'000'000'123'456'701},
        {-1, 0x9E3779B97F4A7C15ULL},  // before 1970
    };
    for (const Case& c : cases) {
        const auto since_epoch = std::chrono::duration_cast<system_clock::duration>(std::chrono::nanoseconds(c.nanos));
        const vokta::testing::FakeWallClock clock{system_clock::time_point(since_epoch)};
        const std::uint64_t seed = wall_clock_seed(clock);
        EXPECT_EQ(seed, c.seed) << c.nanos;
        EXPECT_EQ(seed % 2, 1U) << c.nanos;
    }

    // Without a clock the system wall clock is read: the seed lies between the seeds of
    // readings taken just before and just after.
    const auto seed_at = [](system_clock::time_point at) { return wall_clock_seed(vokta::testing::FakeWallClock(at)); };
    const std::uint64_t before = seed_at(system_clock::now());
    const std::uint64_t seed = wall_clock_seed();
    const std::uint64_t after = seed_at(system_clock::now());
    EXPECT_LE(before, seed);
    EXPECT_LE(seed, after);
    EXPECT_EQ(seed % 100, 1U);
    const auto clocked = Rt::create();
    EXPECT_GE(clocked->now(), 0.0);
    EXPECT_LT(clocked->random(), 1.0);
}

}  // namespace
}  // namespace vokta::runtime_engine::rt
