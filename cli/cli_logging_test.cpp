#include "cli/cli_logging.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vokta::cli {
namespace {

TEST(CliLogging, FilterFallsBackToTheToolDefault) {
    struct Case {
        std::optional<std::string> variable;
        bool pal_debug;
        bool other_debug;
    };
    const Case cases[] = {
        {std::nullopt, true, false},
        {"not a filter ===", true, false},
        {"debug", true, true},
        {"warn", false, false},
    };
    for (const Case& c : cases) {
        platform::MapEnvironment environment;
        if (c.variable) environment.set(std::string(log::kLevelEnvVar), *c.variable);
        const log::Config config = logging_config(false, environment);
        EXPECT_EQ(config.filter.enabled(log::Level::Debug, "vokta_pal::libusb_impl"), c.pal_debug);
        EXPECT_EQ(config.filter.enabled(log::Level::Debug, "vokta_cli"), c.other_debug);
    }
}

TEST(CliLogging, ColoursOffOnlyWithANonEmptyNoColor) {
    platform::MapEnvironment environment;
    EXPECT_TRUE(logging_config(false, environment).console.colors);
    environment.set("NO_COLOR", "");
    EXPECT_TRUE(logging_config(false, environment).console.colors);
    environment.set("NO_COLOR", "1");
    EXPECT_FALSE(logging_config(false, environment).console.colors);
    const log::Config json = logging_config(true, environment);
    EXPECT_EQ(json.console.format, log::LineFormat::JsonLines);
    EXPECT_FALSE(json.console.colors);
}

}  // namespace
}  // namespace vokta::cli
