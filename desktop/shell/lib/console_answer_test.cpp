// The built program asked for help or its version on a console without a display: it answers
// there and ends, before any window, log file or server.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/child_process.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/tree_path.hpp"
#include "vokta_version.hpp"

namespace vokta::lib {
namespace {

using namespace std::chrono_literals;

TEST(ConsoleAnswer, HelpAndVersionAnswerWithoutADisplay) {
    struct Case {
        const char* argument;
        std::string starts_with;
    };
    const Case cases[] = {
        {"--help", "Vokta: play touch-screen games on a phone with the PC's keyboard and mouse\nUsage: vokta"},
        {"-h", "Vokta: play touch-screen games on a phone with the PC's keyboard and mouse\nUsage: vokta"},
        {"--version", std::string("vokta ") + kVersion + "\n"},
        {"-V", std::string("vokta ") + kVersion + "\n"},
    };
    for (const Case& c : cases) {
        const vokta::testing::ScratchFolder home;
        platform::ProcessSpec spec;
        // A clean environment: no DISPLAY, no WAYLAND_DISPLAY, data folders in the scratch folder.
        spec.argv = {"/usr/bin/env",
                     "-i",
                     "PATH=/usr/bin:/bin",
                     "HOME=" + home.path().string(),
                     "XDG_CONFIG_HOME=" + (home.path() / "config").string(),
                     "XDG_DATA_HOME=" + (home.path() / "data").string(),
                     vokta::testing::tree_path(VOKTA_EXE),
                     c.argument};
        spec.timeout = 60s;
        const auto outcome = platform::run_process(spec);
        ASSERT_TRUE(outcome) << outcome.error().text;
        EXPECT_EQ(outcome->exit_code, 0) << c.argument << "\n" << outcome->stderr_text;
        EXPECT_TRUE(outcome->stdout_text.starts_with(c.starts_with)) << c.argument << "\n" << outcome->stdout_text;
        EXPECT_EQ(outcome->stderr_text, "") << c.argument;
        // Nothing started: no data folder, so no log file.
        EXPECT_TRUE(std::filesystem::is_empty(home.path())) << c.argument;
    }
}

}  // namespace
}  // namespace vokta::lib
