#include "testing/fake_clock.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vokta::testing {
namespace {

using namespace std::chrono_literals;

TEST(FakeClock, StandsStillUntilSetOrAdvanced) {
    FakeMonotonicClock clock(std::chrono::steady_clock::time_point(5s));
    const platform::MonotonicClock& as_interface = clock;
    EXPECT_EQ(as_interface.now().time_since_epoch(), 5s);
    clock.advance(1500us);
    EXPECT_EQ(as_interface.now().time_since_epoch(), 5s + 1500us);
    clock.set(std::chrono::steady_clock::time_point(1h));
    EXPECT_EQ(as_interface.now().time_since_epoch(), 1h);
}

TEST(FakeClock, WallClockMovesBackLikeACorrection) {
    FakeWallClock clock(std::chrono::sys_days(std::chrono::year(2024) / 3 / 1));
    clock.advance(-24h);
    EXPECT_EQ(clock.now(), std::chrono::sys_days(std::chrono::year(2024) / 2 / 29));
}

TEST(FakeClock, AdvancesFromManyThreadsAddUp) {
    FakeMonotonicClock clock;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 1000; ++i) {
                    clock.advance(1ms);
                }
            });
        }
    }
    EXPECT_EQ(clock.now().time_since_epoch(), 4000ms);
}

}  // namespace
}  // namespace vokta::testing
