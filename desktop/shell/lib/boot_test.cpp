#include "desktop/shell/lib/boot.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/log/testing.hpp"

namespace vokta::lib {
namespace {

TEST(BootMilestone, InfoEventsOfTheShellCarryNonDecreasingElapsedMilliseconds) {
    log::testing::CapturedLog captured;
    const BootInstant start = std::chrono::steady_clock::now() - std::chrono::milliseconds(1500);

    log_boot_milestone("boot: first", start);
    log_boot_milestone("boot: second", start);

    const auto events = captured.events();
    ASSERT_EQ(events.size(), 2u) << log::testing::describe(events);
    for (const auto& event : events) {
        EXPECT_EQ(event.level, log::Level::Info);
        EXPECT_EQ(event.target, "vokta_lib");
        EXPECT_EQ(event.fields.size(), 1u);
    }
    EXPECT_EQ(events[0].message, "boot: first");
    EXPECT_EQ(events[1].message, "boot: second");
    const auto first = std::stoull(events[0].field("elapsed_ms").value_or("0"));
    const auto second = std::stoull(events[1].field("elapsed_ms").value_or("0"));
    EXPECT_GE(first, 1500u);
    EXPECT_GE(second, first);
}

}  // namespace
}  // namespace vokta::lib
