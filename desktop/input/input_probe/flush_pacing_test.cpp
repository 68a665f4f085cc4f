#include "desktop/input/input_probe/flush_pacing.hpp"

#include <gtest/gtest.h>

namespace vokta::input_probe {
namespace {

using std::chrono::microseconds;

TEST(FlushPacing, RateIsClampedToTheProbeRange) {
    const struct {
        std::uint32_t asked;
        std::uint32_t used;
    } cases[] = {{10, 30}, {30, 30}, {250, 250}, {1000, 1000}, {5000, 5000}, {8000, 8000}, {9000, 8000}, {0, 30}};
    for (const auto& c : cases) {
        EXPECT_EQ(clamp_flush_hz(c.asked), c.used) << c.asked;
        EXPECT_EQ(flush_period(c.asked), std::chrono::nanoseconds(1'000'000'000LL / c.used)) << c.asked;
    }
}

TEST(FlushPacing, FarBehindDropsMissedTicksButSlightlyLateCatchesUp) {
    const Span period = flush_period(1000);
    const Instant deadline{std::chrono::seconds(10)};
    const struct {
        Span late;
        bool dropped;
    } cases[] = {{Span::zero(), false},
                 {3 * period, false},
                 {8 * period, false},
                 {8 * period + microseconds(1), true},
                 {20 * period, true}};
    for (const auto& c : cases) {
        const Instant now = deadline + c.late;
        EXPECT_EQ(effective_deadline(deadline, now, period), c.dropped ? now : deadline)
            << std::chrono::duration_cast<microseconds>(c.late).count();
    }
}

}  // namespace
}  // namespace vokta::input_probe
