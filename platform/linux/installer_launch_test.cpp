// The installer launch through a stand-in xdg-open on a temporary PATH.
#include "platform/installer_launch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/atomic_file.hpp"
#include "platform/linux/scratch_folder.hpp"

namespace vokta::platform {
namespace {

class InstallerLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* path = std::getenv("PATH")) saved_path_ = path;
        ::setenv("PATH", scratch_.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_path_) ::setenv("PATH", saved_path_->c_str(), 1);
    }

    // An xdg-open that notes its argument and its working folder, then exits with `code`.
    void stand_in(int code) const {
        const auto program = scratch_.path() / "xdg-open";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n%s\\n' \"$1\" \"$PWD\" > \""
                               << (scratch_.path() / "seen").string() << "\"\nexit " << code << "\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }

    linux_backend::ScratchFolder scratch_;
    std::optional<std::string> saved_path_;
};

TEST_F(InstallerLaunch, HandsTheFileToTheDesktopsHandlerFromItsFolder) {
    stand_in(0);
    const auto installer = scratch_.path() / "downloads" / "Vokta-1.0 beta-setup.exe";
    std::filesystem::create_directories(installer.parent_path());
    ASSERT_TRUE(launch_installer(installer));
    EXPECT_EQ(read_file(scratch_.path() / "seen").value_or(""),
              installer.string() + "\n" + installer.parent_path().string() + "\n");
}

TEST_F(InstallerLaunch, AHandlerThatFailsOrIsMissingIsALaunchFailure) {
    stand_in(4);
    const auto refused = launch_installer(scratch_.path() / "setup.exe");
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().cancelled_by_user);
    EXPECT_EQ(refused.error().text, "xdg-open exited with 4");

    std::filesystem::remove(scratch_.path() / "xdg-open");
    const auto missing = launch_installer(scratch_.path() / "setup.exe");
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().text.empty());
}

}  // namespace
}  // namespace vokta::platform
