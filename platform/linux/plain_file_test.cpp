#include "platform/plain_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/atomic_file.hpp"
#include "platform/linux/scratch_folder.hpp"

namespace vokta::platform {
namespace {

TEST(WriteFileNoFollow, ReplacesAWholeFileAndRefusesALinkAtThePath) {
    const linux_backend::ScratchFolder folder;
    const auto file = folder.path() / "answer.json";
    ASSERT_TRUE(write_file_no_follow(file, "a much longer first text"));
    ASSERT_TRUE(write_file_no_follow(file, "short"));
    EXPECT_EQ(read_file(file).value(), "short");

    const auto target = folder.path() / "elsewhere";
    ASSERT_TRUE(write_file_no_follow(target, "kept"));
    const auto link = folder.path() / "link.json";
    std::filesystem::create_symlink(target, link);
    const auto refused = write_file_no_follow(link, "redirected");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().code, 0);
    EXPECT_EQ(read_file(target).value(), "kept");

    EXPECT_FALSE(write_file_no_follow(folder.path() / "missing" / "answer.json", "x"));
}

TEST(NewFile, IsWrittenInPiecesOwnerOnly) {
    const linux_backend::ScratchFolder folder;
    const auto path = folder.path() / "setup.exe";
    auto file = NewFile::create(path);
    ASSERT_TRUE(file) << file.error().text;
    ASSERT_TRUE(file->write("first "));
    ASSERT_TRUE(file->write("second"));
    ASSERT_TRUE(file->close());
    EXPECT_EQ(read_file(path).value(), "first second");
    struct stat info{};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(file->write("after close"));
}

// Whatever already has the name, made by someone else first, stops the creation and is left as
// it was.
TEST(NewFile, AnythingAlreadyAtTheNameIsRefusedAndLeftAlone) {
    const linux_backend::ScratchFolder folder;
    const auto target = folder.path() / "victim";
    ASSERT_TRUE(write_file_no_follow(target, "kept"));
    const auto taken = folder.path() / "taken";
    ASSERT_TRUE(write_file_no_follow(taken, "theirs"));
    const auto link = folder.path() / "link";
    std::filesystem::create_symlink(target, link);
    const auto dangling = folder.path() / "dangling";
    std::filesystem::create_symlink(folder.path() / "nowhere", dangling);
    for (const auto& path : {taken, link, dangling}) {
        EXPECT_FALSE(NewFile::create(path)) << path;
        EXPECT_FALSE(write_new_file(path, "mine")) << path;
    }
    EXPECT_EQ(read_file(target).value(), "kept");
    EXPECT_EQ(read_file(taken).value(), "theirs");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "nowhere"));
    ASSERT_TRUE(write_new_file(folder.path() / "fresh", "mine"));
    EXPECT_EQ(read_file(folder.path() / "fresh").value(), "mine");
}

// A path another program named: made fresh only when no level on the way is a link, wherever
// the link sits, and nothing is written where a link leads.
TEST(WriteNewFileWithoutLinks, ALinkAnywhereOnTheWayIsRefused) {
    const linux_backend::ScratchFolder folder;
    const auto real = folder.path() / "real";
    std::filesystem::create_directories(real / "inner");
    std::filesystem::create_directory_symlink(real, folder.path() / "linked");
    std::filesystem::create_symlink(real / "nowhere", real / "dangling");
    for (const auto& path : {folder.path() / "linked" / "inner" / "answer.json",
                             folder.path() / "linked" / "answer.json", real / "dangling"}) {
        EXPECT_FALSE(write_new_file_without_links(path, "mine")) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(real / "inner" / "answer.json"));
    EXPECT_FALSE(std::filesystem::exists(real / "answer.json"));
    EXPECT_FALSE(std::filesystem::exists(real / "nowhere"));
    ASSERT_TRUE(write_new_file_without_links(real / "inner" / "answer.json", "mine"));
    EXPECT_EQ(read_file(real / "inner" / "answer.json").value(), "mine");
}

}  // namespace
}  // namespace vokta::platform
