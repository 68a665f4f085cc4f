#include "platform/window_shell/access_control.hpp"

#include <gtest/gtest.h>

namespace vokta::platform::window_shell {
namespace {

TEST(LabelMatches, IsAWholeWildcardMatch) {
    struct Case {
        std::string_view pattern;
        std::string_view label;
        bool matches;
    };
    for (const auto& c : std::vector<Case>{{"main", "main", true},
                                           {"main", "mainx", false},
                                           {"main", "Main", false},
                                           {"*", "native-probe", true},
                                           {"map*", "mapping", true},
                                           {"*-probe", "native-probe", true},
                                           {"*-probe", "native-probe2", false},
                                           {"m?in", "main", true},
                                           {"a*b*c", "axxbyyc", true},
                                           {"a*b*c", "axxbyy", false},
                                           {"", "", true},
                                           {"", "main", false}}) {
        EXPECT_EQ(label_matches(c.pattern, c.label), c.matches) << c.pattern << " / " << c.label;
    }
}

TEST(AccessControl, AllowsOnlyGrantedOperationsInMatchingWindowsFromLocalPages) {
    const AccessControl access({Grant{"plugin:window|show", {"main", "mapping"}, true},
                                Grant{"plugin:window|show", {"native-probe"}, true},
                                Grant{"plugin:app|version", {"main"}, false}});
    EXPECT_TRUE(access.check_operation("plugin:window|show", "main", true));
    EXPECT_TRUE(access.check_operation("plugin:window|show", "native-probe", true));
    EXPECT_EQ(access.check_operation("plugin:window|show", "other", true).error(),
              "Command plugin:window|show not allowed by ACL");
    EXPECT_FALSE(access.check_operation("plugin:window|show", "main", false));
    EXPECT_TRUE(access.check_operation("plugin:app|version", "main", false));
    EXPECT_EQ(access.check_operation("plugin:window|set_always_on_top", "main", true).error(),
              "Command plugin:window|set_always_on_top not allowed by ACL");
}

TEST(AccessControl, ApplicationCommandsComeOnlyFromTheAppsOwnPages) {
    EXPECT_TRUE(AccessControl::check_command("app_version", true));
    EXPECT_EQ(AccessControl::check_command("app_version", false).error(), "Command app_version not allowed by ACL");
}

}  // namespace
}  // namespace vokta::platform::window_shell
