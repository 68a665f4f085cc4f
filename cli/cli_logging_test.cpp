#include "cli/cli_logging.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "common/log/layout.hpp"
#include "common/log/logger.hpp"

namespace vokta::cli {
namespace {

TEST(CliLogging, TextLinesBecomeJsonLines) {
    const log::Field fields[] = {{"bytes", 8}};
    const std::string line = log::format_line(std::chrono::system_clock::time_point{}, log::Level::Debug,
                                              "vokta_pal::lib", "control out wrote 8 bytes", fields);
    EXPECT_EQ(json_log_line(line),
              R"({"timestamp":"1970-01-01T00:00:00.000000Z","level":"DEBUG",)"
              R"("fields":{"message":"control out wrote 8 bytes bytes=8"},"target":"vokta_pal::lib"})");
}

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
    EXPECT_FALSE(json.console.enabled);
    EXPECT_TRUE(json.file);
}

}  // namespace
}  // namespace vokta::cli
