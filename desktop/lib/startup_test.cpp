// Runs the built program the way a user starts it, with its data folder pointed elsewhere.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/time.hpp"
#include "platform/child_process.hpp"

namespace vokta::lib {
namespace {

namespace fs = std::filesystem;

class Startup : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("vokta-startup-" + std::to_string(std::chrono::steady_clock::now()
                                                       .time_since_epoch()
                                                       .count()));
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Starts vokta with a clean environment apart from the given variables.
    platform::ProcessOutcome start(std::vector<std::string> variables) {
        std::vector<std::string> argv = {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin",
                                         "NO_COLOR=1"};
        argv.insert(argv.end(), variables.begin(), variables.end());
        argv.emplace_back(VOKTA_EXE);
        platform::ProcessSpec request;
        request.argv = std::move(argv);
        request.timeout = std::chrono::seconds(60);
        auto outcome = platform::run_process(request);
        EXPECT_TRUE(outcome) << outcome.error().text;
        return outcome.value_or(platform::ProcessOutcome{});
    }

    static std::string today_log_name() {
        return "vokta." + common::utc_date(std::chrono::system_clock::now()) + ".log";
    }

    fs::path root_;
};

TEST_F(Startup, CreatesTheDailyLogFileUnderTheApplicationDataFolder) {
    const auto outcome = start({"XDG_CONFIG_HOME=" + root_.string()});
    EXPECT_EQ(outcome.exit_code, 0) << outcome.stderr_text;
    EXPECT_EQ(outcome.stderr_text, "");
    EXPECT_TRUE(fs::is_regular_file(root_ / "com.merzo.vokta" / "logs" / today_log_name()));
}

TEST_F(Startup, WithoutAnyDataFolderRunsWithConsoleOutputOnly) {
    const auto outcome = start({});
    EXPECT_EQ(outcome.exit_code, 0) << outcome.stderr_text;
    EXPECT_EQ(outcome.stderr_text, "");
}

TEST_F(Startup, AnUncreatableLogFolderIsReportedAndStartupGoesOn) {
    std::ofstream(root_ / "occupied") << "a file where the folder should be";
    const auto outcome = start({"XDG_CONFIG_HOME=" + (root_ / "occupied").string()});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.stderr_text.rfind("log dir create failed: ", 0), 0u) << outcome.stderr_text;
    EXPECT_NE(outcome.stderr_text.find("(os error "), std::string::npos) << outcome.stderr_text;
}

TEST_F(Startup, AnUncreatableLogFileIsReportedAndStartupGoesOn) {
    const fs::path logs = root_ / "com.merzo.vokta" / "logs";
    fs::create_directories(logs / today_log_name());  // a folder in the file's place
    const auto outcome = start({"XDG_CONFIG_HOME=" + root_.string()});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.stderr_text.rfind("log file appender failed: ", 0), 0u)
        << outcome.stderr_text;
}

}  // namespace
}  // namespace vokta::lib
