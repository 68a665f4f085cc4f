#include "desktop/shell/lib/shell_info.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vokta::lib {
namespace {

TEST(ShellInfo, DescribesTheHostInTheFixedKeyOrder) {
    EXPECT_EQ(json::to_string(core_info()),
              R"({"core_version":"0.10.3100","helper_version_hint":"0.10.3100","platform":"linux","arch":"x86_64"})");
    EXPECT_EQ(json::to_string(platform_capabilities()),
              R"({"platform":"linux","arch":"x86_64","needsDriverActivation":false,)"
              R"("hasNativeTrafficLights":false,"windowControls":"custom","hasTray":true,)"
              R"("supportsGlobalHotkeys":true})");
    EXPECT_EQ(core_info(), core_info());
}

}  // namespace
}  // namespace vokta::lib
