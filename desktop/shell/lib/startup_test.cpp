// Runs the built program the way a user starts it, with its data folder pointed elsewhere.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/time.hpp"
#include "testing/display/spawned_program.hpp"
#include "testing/display/xvfb.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/tree_path.hpp"

namespace vokta::lib {
namespace {

namespace fs = std::filesystem;
namespace wst = vokta::testing::display;

struct Outcome {
    int exit_code = -1;
    std::string output;  // standard output and error together
};

class Startup : public ::testing::Test {
protected:
    // Starts vokta on a private display with a clean environment apart from the given variables,
    // lets it finish its start-up and ends it the way a desktop session does.
    Outcome start(std::vector<std::string> variables) {
        auto display = wst::XvfbDisplay::start();
        EXPECT_TRUE(display) << display.error().text;
        if (!display) {
            return {};
        }
        // No session bus: the credential store falls back to memory at once.
        std::vector<std::string> environment = {"PATH=/usr/bin:/bin",
                                                "NO_COLOR=1",
                                                "NO_AT_BRIDGE=1",
                                                "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/vokta-test-bus",
                                                "HOME=" + (root_ / "home").string(),
                                                "DISPLAY=" + display->name()};
        environment.insert(environment.end(), variables.begin(), variables.end());
        auto program = wst::SpawnedProgram::start({{vokta::testing::tree_path(VOKTA_EXE)}, environment});
        EXPECT_TRUE(program) << program.error().text;
        if (!program) {
            return {};
        }
        EXPECT_TRUE((*program)->wait_for_output("boot: setup hook complete", std::chrono::seconds(60)))
            << (*program)->output();
        (*program)->terminate();
        const auto code = (*program)->wait(std::chrono::seconds(60));
        return Outcome{code.value_or(-1), (*program)->output()};
    }

    static std::string today_log_name() {
        return "vokta." + common::utc_date(std::chrono::system_clock::now()) + ".log";
    }

    const vokta::testing::ScratchFolder scratch_;
    const fs::path& root_ = scratch_.path();
};

TEST_F(Startup, CreatesTheDailyLogFileUnderTheApplicationDataFolder) {
    const auto outcome = start({"XDG_CONFIG_HOME=" + root_.string()});
    EXPECT_EQ(outcome.exit_code, 0) << outcome.output;
    EXPECT_EQ(outcome.output.find("log dir create failed"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find("log file appender failed"), std::string::npos) << outcome.output;
    EXPECT_TRUE(fs::is_regular_file(root_ / "com.merzo.vokta" / "logs" / today_log_name()));
}

TEST_F(Startup, WithoutAnyDataFolderRunsWithConsoleOutputOnly) {
    const auto outcome = start({"XDG_CONFIG_HOME="});
    EXPECT_EQ(outcome.exit_code, 0) << outcome.output;
    EXPECT_EQ(outcome.output.find("log dir create failed"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find("log file appender failed"), std::string::npos) << outcome.output;
}

TEST_F(Startup, CopiesTheOlderVersionsDriverJournalIntoTheApplicationDataFolder) {
    const fs::path legacy = root_ / "data" / "Vokta" / "diagnostics";
    fs::create_directories(legacy);
    std::ofstream(legacy / "driver-events.jsonl") << "older line\n";
    const auto outcome = start({"XDG_CONFIG_HOME=" + root_.string(), "XDG_DATA_HOME=" + (root_ / "data").string()});
    EXPECT_EQ(outcome.exit_code, 0) << outcome.output;
    std::ifstream copied(root_ / "com.merzo.vokta" / "diagnostics" / "driver-events.jsonl");
    std::string line;
    EXPECT_TRUE(std::getline(copied, line));
    EXPECT_EQ(line, "older line");
    EXPECT_TRUE(fs::is_regular_file(legacy / "driver-events.jsonl"));
}

TEST_F(Startup, AnUncreatableLogFolderIsReportedAndStartupGoesOn) {
    std::ofstream(root_ / "occupied") << "a file where the folder should be";
    const auto outcome = start({"XDG_CONFIG_HOME=" + (root_ / "occupied").string()});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_NE(outcome.output.find("log dir create failed: "), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("(os error "), std::string::npos) << outcome.output;
}

TEST_F(Startup, AnUncreatableLogFileIsReportedAndStartupGoesOn) {
    const fs::path logs = root_ / "com.merzo.vokta" / "logs";
    fs::create_directories(logs / today_log_name());  // a folder in the file's place
    const auto outcome = start({"XDG_CONFIG_HOME=" + root_.string()});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_NE(outcome.output.find("log file appender failed: "), std::string::npos) << outcome.output;
}

}  // namespace
}  // namespace vokta::lib
