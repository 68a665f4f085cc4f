#include "platform/private_folder.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "platform/environment.hpp"
#include "platform/linux/scratch_folder.hpp"

namespace vokta::platform {
namespace {

namespace fs = std::filesystem;

TEST(PrivateFolder, AMissingFolderIsMadeOwnerOnlyAndAgainAccepted) {
    const linux_backend::ScratchFolder scratch;
    const fs::path folder = scratch.path() / "packages";
    ASSERT_TRUE(ensure_private_folder(folder));
    struct stat info{};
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
        {"group may write",
         [](const fs::path& p) {
             fs::create_directory(p);
             ::chmod(p.c_str(), 0770);
         },
         "others may write it"},
        {"anyone may write",
         [](const fs::path& p) {
             fs::create_directory(p);
             ::chmod(p.c_str(), 0757);
         },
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

mode_t mode_of(const fs::path& path) {
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(FreshPrivateFolder, EachCallMakesANewOwnerOnlyFolderInAPrivateParent) {
    const linux_backend::ScratchFolder scratch;
    const fs::path parent = scratch.path() / "cache" / "com.merzo.vokta";
    const auto first = make_fresh_private_folder(parent, "job-");
    const auto second = make_fresh_private_folder(parent, "job-");
    ASSERT_TRUE(first) << first.error().text;
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), parent);
    EXPECT_TRUE(first->filename().string().starts_with("job-"));
    for (const fs::path& made : {parent, *first, *second}) {
        EXPECT_EQ(mode_of(made), 0700u) << made;
    }
}

TEST(FreshPrivateFolder, AParentOthersMayChangeIsRefusedAndNothingIsMadeInIt) {
    const linux_backend::ScratchFolder scratch;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"open to all",
         [](const fs::path& p) {
             fs::create_directory(p);
             ::chmod(p.c_str(), 01777);
         }},
        {"a link to a private folder",
         [&](const fs::path& p) {
             fs::create_directory(p.string() + "-real");
             ::chmod((p.string() + "-real").c_str(), 0700);
             fs::create_directory_symlink(p.string() + "-real", p);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path parent = scratch.path() / ("p" + std::to_string(n++));
        c.make(parent);
        EXPECT_FALSE(make_fresh_private_folder(parent, "job-")) << c.name;
        EXPECT_TRUE(fs::is_empty(parent)) << c.name;
    }
    EXPECT_FALSE(make_fresh_private_folder({}, "job-"));
}

TEST(PrivateTempFolder, IsNewAndOwnerOnlyInTheSharedTemporaryFolder) {
    const linux_backend::ScratchFolder scratch;
    const fs::path shared = scratch.path() / "tmp";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    const ScopedEnvironment environment(std::make_shared<MapEnvironment>(MapEnvironment{{"TMPDIR", shared.string()}}));
    const auto first = make_private_temp_folder("vokta-");
    const auto second = make_private_temp_folder("vokta-");
    ASSERT_TRUE(first) << first.error().text;
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), shared);
    EXPECT_EQ(mode_of(*first), 0700u);
}

TEST(PrivateFile, OnlyAPlainFileOthersMayNotWritePasses) {
    const linux_backend::ScratchFolder scratch;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* text;  // empty: accepted
    };
    const auto file_with_mode = [](mode_t mode) {
        return [mode](const fs::path& p) {
            std::ofstream{p} << "x";
            ::chmod(p.c_str(), mode);
        };
    };
    const Case cases[] = {
        {"owner only", file_with_mode(0600), ""},
        {"readable by all", file_with_mode(0644), ""},
        {"group may write", file_with_mode(0620), "others may write it"},
        {"anyone may write", file_with_mode(0606), "others may write it"},
        {"a link to an owner-only file",
         [&](const fs::path& p) {
             file_with_mode(0600)(p.string() + "-real");
             fs::create_symlink(p.string() + "-real", p);
         },
         "not a plain file"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "not a plain file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path file = scratch.path() / ("f" + std::to_string(n++));
        c.make(file);
        const auto result = check_private_file(file);
        EXPECT_EQ(result ? std::string() : result.error().text, c.text) << c.name;
    }
    EXPECT_FALSE(check_private_file(scratch.path() / "missing"));
}

}  // namespace
}  // namespace vokta::platform
