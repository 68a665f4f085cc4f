#include "desktop/bridge/firmware_flash/flash_event.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/json/decode.hpp"
#include "common/json/value.hpp"

namespace vokta::firmware_flash {
namespace {

using namespace std::chrono_literals;

TEST(ProgressSnapshot, ElapsedOverExpectedAtLeastTheFloorAndNeverTheEnd) {
    const SteadyTime start{std::chrono::hours(5)};
    struct Case {
        const char* what;
        SteadyTime now;
        std::chrono::nanoseconds expected;
        float floor;
        float progress;
        std::uint64_t eta_ms;
    };
    const Case cases[] = {
        {"a third in", start + 3s, 9s, 0.0F, 1.0F / 3.0F, 6000},
        {"floor ahead of time", start + 1s, 10s, 0.435F, 0.435F, 9000},
        {"overdue", start + 20s, 9s, 0.0F, 0.95F, 0},
        {"clock before the start", start - 1s, 9s, 0.2F, 0.2F, 9000},
        {"no expected duration", start + 1s, 0s, 0.5F, 0.5F, 0},
        {"eta truncated", start + 1ms + 500us, 1s, 0.0F, 0.0015F, 998},
    };
    for (const auto& c : cases) {
        const auto event = progress_snapshot(PhaseRecord{start, c.expected, "writing", c.floor}, c.now);
        EXPECT_EQ(event.kind, "progress") << c.what;
        EXPECT_EQ(event.phase, "writing") << c.what;
        EXPECT_NEAR(event.progress, c.progress, 1e-6) << c.what;
        EXPECT_EQ(event.eta_ms, c.eta_ms) << c.what;
        EXPECT_FALSE(event.success);
        EXPECT_EQ(event.line, "");
    }
}

TEST(FlashEvent, AllSixKeysInOrderAndANonFiniteProgressAsNull) {
    EXPECT_EQ(json::to_string(json::encode(done_event(true))),
              R"({"kind":"done","line":"","success":true,"phase":"","progress":1.0,"etaMs":0})");
    EXPECT_EQ(
        json::to_string(json::encode(log_event("\x1b[1mChip\x1b[0m <b>"))),
        R"({"kind":"log","line":"\u001b[1mChip\u001b[0m <b>","success":false,"phase":"","progress":0.0,"etaMs":0})");
    auto odd = log_event("");
    odd.progress = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(json::to_string(json::encode(odd)).find(R"("progress":null)"), std::string::npos);
}

}  // namespace
}  // namespace vokta::firmware_flash
