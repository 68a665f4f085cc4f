#include "platform/private_folder.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/linux/scratch_folder.hpp"

namespace vokta::platform {
namespace {

namespace fs = std::filesystem;

TEST(PrivateFolder, AMissingFolderIsMadeOwnerOnlyAndAgainAccepted) {
    const linux_backend::ScratchFolder scratch;
    const fs::path folder = scratch.path() / "packages";
    ASSERT_TRUE(ensure_private_folder(folder));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(ensure_private_folder(folder));
}

TEST(PrivateFolder, FoldersOthersMayChangeAreRefused) {
    const linux_backend::ScratchFolder scratch;
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
        const char* text;
    };
    const Case cases[] = {
        {"group may write", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0770); },
         "others may write it"},
        {"anyone may write", [](const fs::path& p) { fs::create_directory(p); ::chmod(p.c_str(), 0757); },
         "others may write it"},
        {"a link to a private folder",
         [](const fs::path& p) {
             fs::create_directory(p.string() + "-real");
             ::chmod((p.string() + "-real").c_str(), 0700);
             fs::create_directory_symlink(p.string() + "-real", p);
         },
         "not a folder"},
        {"a file", [](const fs::path& p) { std::ofstream{p}; }, "not a folder"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = scratch.path() / ("f" + std::to_string(n++));
        c.make(folder);
        const auto result = ensure_private_folder(folder);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, c.text);
    }
    EXPECT_FALSE(ensure_private_folder(scratch.path() / "no" / "parent"));
}

}  // namespace
}  // namespace vokta::platform
