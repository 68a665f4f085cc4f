#include "platform/environment.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace vokta::platform {
namespace {

TEST(ProcessEnvironment, ReadsSetVariablesRawAndReportsUnsetOnes) {
    ASSERT_EQ(::setenv("VOKTA_PLATFORM_TEST_VALUE", "caf\xC3\xA9 \xFF", 1), 0);
    ::unsetenv("VOKTA_PLATFORM_TEST_UNSET");
    const auto environment = process_environment();
    EXPECT_EQ(environment->get("VOKTA_PLATFORM_TEST_VALUE"), "caf\xC3\xA9 \xFF");
    EXPECT_EQ(environment->get("VOKTA_PLATFORM_TEST_UNSET"), std::nullopt);
    EXPECT_EQ(environment->get(""), std::nullopt);
    EXPECT_EQ(environment->get("VOKTA_PLATFORM_TEST_VALUE=x"), std::nullopt);
    ::unsetenv("VOKTA_PLATFORM_TEST_VALUE");
}

TEST(MapEnvironment, SetOverridesAndUnsetRemoves) {
    MapEnvironment environment{{"HOME", "/home/a"}, {"EMPTY", ""}};
    EXPECT_EQ(environment.get("EMPTY"), "");
    environment.set("HOME", "/home/b");
    EXPECT_EQ(environment.get("HOME"), "/home/b");
    environment.unset("HOME");
    EXPECT_EQ(environment.get("HOME"), std::nullopt);
}

TEST(ScopedEnvironment, ReplacesTheReaderForItsScopeAndNests) {
    const auto original = env();
    {
        const ScopedEnvironment outer(std::make_shared<MapEnvironment>(MapEnvironment{{"WHO", "outer"}}));
        EXPECT_EQ(env()->get("WHO"), "outer");
        {
            const ScopedEnvironment inner(std::make_shared<MapEnvironment>());
            EXPECT_EQ(env()->get("WHO"), std::nullopt);
        }
        EXPECT_EQ(env()->get("WHO"), "outer");
    }
    EXPECT_EQ(env(), original);
    EXPECT_EQ(env(), process_environment());
}

}  // namespace
}  // namespace vokta::platform
