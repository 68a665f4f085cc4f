// The folders the program settles on: the user's own work folder, never a fixed name in the
// shared temporary folder, and what goes there when there is no application data folder.
#include "desktop/shell/lib/app_paths.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "platform/environment.hpp"
#include "platform/private_folder.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::lib {
namespace {

namespace fs = std::filesystem;

TEST(UserWorkFolder, IsInTheUsersCacheElseMadeFreshInTheTemporaryFolder) {
    const vokta::testing::ScratchFolder scratch;
    const fs::path shared = scratch.path() / "tmp";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    {
        const platform::ScopedEnvironment environment(std::make_shared<platform::MapEnvironment>(
            platform::MapEnvironment{{"HOME", "/home/u"}, {"TMPDIR", shared.string()}}));
        EXPECT_EQ(user_work_folder(), fs::path("/home/u/.cache/com.merzo.vokta"));
    }
    {
        const platform::ScopedEnvironment environment(std::make_shared<platform::MapEnvironment>(
            platform::MapEnvironment{{"XDG_CACHE_HOME", "/x/cache"}, {"TMPDIR", shared.string()}}));
        EXPECT_EQ(user_work_folder(), fs::path("/x/cache/com.merzo.vokta"));
    }
    // No folder of the user's own: each run gets a folder nobody could have made first.
    const platform::ScopedEnvironment environment(
        std::make_shared<platform::MapEnvironment>(platform::MapEnvironment{{"TMPDIR", shared.string()}}));
    const fs::path first = user_work_folder();
    const fs::path second = user_work_folder();
    EXPECT_EQ(first.parent_path(), shared);
    EXPECT_NE(first, second);
    EXPECT_TRUE(platform::check_private_folder(first));
    EXPECT_EQ(fs::symlink_status(first).permissions(), fs::perms::owner_all);
}

TEST(AppPaths, WithoutAnApplicationDataFolderTheJournalGoesToTheWorkFolder) {
    const AppPaths with_data = resolve_app_paths(fs::path("/home/u/.config"), "/home/u/.cache/com.merzo.vokta");
    EXPECT_EQ(with_data.driver_journal_folder, fs::path("/home/u/.config/com.merzo.vokta/diagnostics"));
    EXPECT_EQ(with_data.work_folder, fs::path("/home/u/.cache/com.merzo.vokta"));
    const AppPaths without = resolve_app_paths(std::nullopt, "/home/u/.cache/com.merzo.vokta");
    EXPECT_EQ(without.app_data, std::nullopt);
    EXPECT_EQ(without.driver_journal_folder, fs::path("/home/u/.cache/com.merzo.vokta/diagnostics"));
}

}  // namespace
}  // namespace vokta::lib
