#include "desktop/runtime_engine/fingers/finger_switches.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/log/testing.hpp"

namespace vokta::runtime_engine::fingers {
namespace {

platform::MapEnvironment with(const char* name, const std::optional<std::string>& value) {
    platform::MapEnvironment environment;
    if (value) {
        environment.set(name, *value);
    }
    return environment;
}

TEST(FingerSwitchesTest, AimingHighSlotsNeedsOneOrTrue) {
    struct Case {
        std::optional<std::string> value;
        bool on;
    };
    const std::vector<Case> cases = {{std::nullopt, false}, {"1", true},  {"true", true}, {"TrUe", true},
                                     {"yes", false},        {"0", false}, {"", false},    {" 1", false}};
    for (const Case& c : cases) {
        log::testing::CapturedLog captured;
        EXPECT_EQ(read_aiming_high_slots(with(aiming_high_slots_var, c.value)), c.on) << c.value.value_or("<unset>");
        EXPECT_EQ(captured.find("VOKTA_AIMING_HIGH_SLOTS: aiming pins to the top contact ids").has_value(), c.on);
    }
}

TEST(FingerSwitchesTest, ThreeTouchCompatIsOnUnlessZeroOrFalse) {
    struct Case {
        std::optional<std::string> value;
        bool on;
    };
    const std::vector<Case> cases = {{std::nullopt, true}, {"0", false},  {"false", false},
                                     {"FALSE", false},     {"off", true}, {"1", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(read_ios_three_touch_compat(with(ios_three_touch_compat_var, c.value)), c.on)
            << c.value.value_or("<unset>");
    }
}

TEST(FingerSwitchesTest, ProcessSwitchesGoThroughTheReplaceableReader) {
    // Read once per process: this binary's first read happens here, under the scope.
    platform::ScopedEnvironment scope(std::make_shared<platform::MapEnvironment>(
        platform::MapEnvironment{{aiming_high_slots_var, "true"}, {ios_three_touch_compat_var, "FALSE"}}));
    EXPECT_TRUE(aiming_high_slots());
    EXPECT_FALSE(ios_three_touch_compat());
}

}  // namespace
}  // namespace vokta::runtime_engine::fingers
