#include "platform/x11_input/motion_remainder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace vokta::platform::x11_input {
namespace {

constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// 0.4 as the server's 32.32 fixed point carries it: a hair below 0.4.
constexpr double fixed_point_0_4 = 1717986918.0 / 4294967296.0;

struct MotionRun {
    const char* label;
    std::vector<double> values;
    std::vector<std::int32_t> counts;
};

TEST(MotionRemainder, FractionalRunsBecomeWholeCounts) {
    const std::vector<MotionRun> runs = {
        {"slow motion adds up", {0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4}, {0, 0, 1, 0, 1, 0, 0, 1}},
        {"the other way alike", {-0.4, -0.4, -0.4, -0.4, -0.4, -0.4, -0.4, -0.4}, {0, 0, -1, 0, -1, 0, 0, -1}},
        {"whole values pass as they are", {1.0, -3.0, 7.0}, {1, -3, 7}},
        {"a fraction rides along with whole counts", {2.5, 2.5, -1.25}, {2, 3, -1}},
        {"a turn spends the carried part first", {0.8, -0.5, -0.5, -0.5, -0.5}, {0, 0, 0, 0, -1}},
        {"half steps", {0.5, 0.5, -0.5, -0.5, -0.5}, {0, 1, 0, -1, 0}},
        {"ten tenths make one count on the tenth",
         {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"fixed-point fifths of two",
         {fixed_point_0_4, fixed_point_0_4, fixed_point_0_4, fixed_point_0_4, fixed_point_0_4},
         {0, 0, 1, 0, 1}},
        {"large values", {3000.75, 0.25, -12345.5, -0.5}, {3000, 1, -12345, -1}},
        {"beyond a packet saturates and leaves no backlog", {5e9, 0.5, -5e9, 0.5}, {int_max, 0, int_min, 0}},
        {"a value that is no number moves nothing", {0.6, nan, inf, -inf, 0.6}, {0, 0, 0, 0, 1}},
    };
    for (const auto& run : runs) {
        MotionRemainder axis;
        std::vector<std::int32_t> counts;
        for (const double value : run.values) {
            counts.push_back(axis.add(value));
        }
        EXPECT_EQ(counts, run.counts) << run.label;
    }
}

TEST(MotionRemainder, ClearDropsTheCarriedPart) {
    MotionRemainder axis;
    EXPECT_EQ(axis.add(0.9), 0);
    axis.clear();
    EXPECT_EQ(axis.carried(), 0.0);
    EXPECT_EQ(axis.add(0.9), 0);
    EXPECT_EQ(axis.add(0.2), 1);
}

}  // namespace
}  // namespace vokta::platform::x11_input
