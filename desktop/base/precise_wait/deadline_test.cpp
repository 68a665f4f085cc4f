#include "desktop/base/precise_wait/deadline.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vokta::precise_wait {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

TEST(WaitDeadline, SaturatesHugeAndNonFiniteSpansToOneSlice) {
    struct Case {
        std::string name;
        double ms;
        steady_clock::duration after_now;
    };
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {"ordinary", 2.5, 2500us},
        {"sub-nanosecond fraction is cut", 0.0000004, 0ns},
        {"zero", 0.0, 0ns},
        {"passed", -3.0, 0ns},
        {"one slice exactly", 60'000.0, longest_wait_slice},
        {"longer than a slice", 1e12, longest_wait_slice},
        {"past the i64 nanosecond range", 1e300, longest_wait_slice},
        {"infinite", inf, longest_wait_slice},
        {"minus infinite", -inf, longest_wait_slice},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), longest_wait_slice},
    };
    const steady_clock::time_point now{1h};
    for (const Case& c : cases) {
        EXPECT_EQ(wait_deadline_after_ms(now, c.ms), now + c.after_now) << c.name;
    }
}

TEST(WaitDeadline, HeldAtTheEndOfTheClock) {
    const auto end = steady_clock::time_point::max();
    EXPECT_EQ(wait_deadline_after(end - 1s, 10s), end);
    EXPECT_EQ(wait_deadline_after_ms(end, 5.0), end);
    EXPECT_EQ(wait_deadline_after(end - 1s, -1s), end - 1s);
}

}  // namespace
}  // namespace vokta::precise_wait
