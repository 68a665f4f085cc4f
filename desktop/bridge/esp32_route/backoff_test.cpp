#include "desktop/bridge/esp32_route/backoff.hpp"

#include <gtest/gtest.h>

namespace vokta::esp32_route {
namespace {

TEST(Backoff, EachFailureWaitsItsTableEntryWithinTwentyPercent) {
    struct Case {
        std::uint32_t attempts_before;
        double base_s;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0.5}, Case{2, 1}, Case{3, 2}, Case{4, 5}, Case{5, 10}, Case{6, 30},
                         Case{7, 30}, Case{4'000'000'000u, 30}}) {
        for (const char* port : {"COM3", "/dev/ttyUSB0", ""}) {
            const double delay = retry_delay(port, c.attempts_before).count();
            EXPECT_GE(delay, c.base_s * 0.8) << port << " after " << c.attempts_before;
            EXPECT_LE(delay, c.base_s * 1.2) << port << " after " << c.attempts_before;
        }
    }
}

TEST(Backoff, TheJitterIsFixedForAPortAndAttemptAndSpreadsAcrossThem) {
    EXPECT_EQ(jitter_factor("COM3", 2), jitter_factor("COM3", 2));
    bool differs = false;
    for (std::uint32_t attempt = 1; attempt < 20; ++attempt) {
        const double factor = jitter_factor("COM3", attempt);
        EXPECT_GE(factor, 0.80);
        EXPECT_LE(factor, 1.20);
        differs = differs || factor != jitter_factor("COM4", attempt) || factor != jitter_factor("COM3", attempt + 1);
    }
    EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace vokta::esp32_route
