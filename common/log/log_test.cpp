#include "common/log/log.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/log/install.hpp"
#include "common/log/memory_sink.hpp"
#include "common/log/testing.hpp"

namespace vokta::log {
namespace {

// Installing is once per process, so every test here shares one installation: filter "warn",
// no console, the file into a memory sink.
struct Installation {
    std::shared_ptr<testing::MemorySink> file;
    InstallOutcome outcome;
};

const Installation& installation() {
    static const Installation installed = [] {
        auto file = std::make_shared<testing::MemorySink>();
        const InstallOutcome outcome = install(
            Config{.filter = *LevelFilter::parse("warn"), .console = {.enabled = false}, .file = file});
        return Installation{file, outcome};
    }();
    return installed;
}

bool file_mentions(std::string_view text) { return installation().file->text().find(text) != std::string::npos; }

TEST(LogFrontEnd, SecondInstallIsRefusedAndChangesNothing) {
    ASSERT_EQ(installation().outcome, InstallOutcome::Installed);
    auto other = std::make_shared<testing::MemorySink>();
    EXPECT_EQ(install(Config{.filter = *LevelFilter::parse("trace"), .console = {.enabled = false}, .file = other}),
              InstallOutcome::AlreadyInstalled);

    EXPECT_FALSE(enabled(Level::Info, "vokta_lib"));
    EXPECT_TRUE(enabled(Level::Warn, "vokta_lib"));
    VOKTA_LOG_WARN("vokta_lib", "after the refused install", {"attempt", 2});
    EXPECT_TRUE(file_mentions("WARN vokta_lib: after the refused install attempt=2\n"));
    EXPECT_TRUE(other->writes().empty());
}

TEST(LogFrontEnd, MacrosBuildNoFieldsForFilteredEvents) {
    ASSERT_EQ(installation().outcome, InstallOutcome::Installed);
    int built = 0;
    const auto costly = [&] {
        ++built;
        return std::string("value");
    };

    VOKTA_LOG_INFO("vokta_lib", "filtered out", {"costly", costly()});
    VOKTA_LOG_DEBUG("vokta_lib", "filtered out", {"costly", costly()});
    EXPECT_EQ(built, 0);

    VOKTA_LOG_ERROR("vokta_lib", "passes", {"costly", costly()}, {"code", -1});
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(file_mentions("ERROR vokta_lib: passes costly=value code=-1\n"));
    EXPECT_FALSE(file_mentions("filtered out"));
}

TEST(LogFrontEnd, CaptureSeesEventsBelowTheInstalledLevel) {
    ASSERT_EQ(installation().outcome, InstallOutcome::Installed);
    {
        testing::CapturedLog captured;
        EXPECT_TRUE(enabled(Level::Trace, "vokta_lib"));
        VOKTA_LOG_DEBUG("vokta_lib::runtime_engine", "below the filter", {"frames", 3u}, {"paused", false});
        VOKTA_LOG_TRACE("vokta_lib", "no fields");

        const auto event = captured.find("below the filter");
        ASSERT_TRUE(event) << testing::describe(captured.events());
        EXPECT_EQ(event->level, Level::Debug);
        EXPECT_EQ(event->target, "vokta_lib::runtime_engine");
        EXPECT_EQ(event->field("frames"), "3");
        EXPECT_EQ(event->field("paused"), "false");
        EXPECT_TRUE(captured.find("no fields"));
    }
    EXPECT_FALSE(enabled(Level::Trace, "vokta_lib"));
    EXPECT_FALSE(file_mentions("below the filter"));
}

}  // namespace
}  // namespace vokta::log
