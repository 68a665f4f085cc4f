#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/atomic_file.hpp"
#include "platform/linux/scratch_folder.hpp"
#include "platform/private_folder.hpp"

namespace vokta::platform {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void put(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::vector<std::string> kLevels{"Vokta", "driver-helper", "scratch"};

class OwnFolderTest : public ::testing::Test {
protected:
    fs::path root() const { return scratch_.path() / "local"; }
    fs::path victim() const { return scratch_.path() / "victim"; }
    Result<OwnFolder> open() const { return OwnFolder::open(root(), kLevels); }

    linux_backend::ScratchFolder scratch_;
};

TEST_F(OwnFolderTest, MissingLevelsAreMadeOwnerOnlyAndTakenAgain) {
    auto folder = open();
    ASSERT_TRUE(folder) << folder.error().text;
    EXPECT_EQ(folder->path(), root() / "Vokta" / "driver-helper" / "scratch");
    for (const fs::path& level : {root() / "Vokta", root() / "Vokta" / "driver-helper", folder->path()}) {
        EXPECT_EQ(mode_of(level), 0700u) << level;
    }
    auto child = folder->child("USB_1");
    ASSERT_TRUE(child) << child.error().text;
    EXPECT_EQ(child->path(), folder->path() / "USB_1");
    EXPECT_TRUE(OwnFolder::open(root(), kLevels));

    // A level made by another program, readable by all, is this user's alone all the same.
    fs::permissions(root() / "Vokta", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    EXPECT_TRUE(OwnFolder::open(root(), kLevels));
}

// A planted link or a level others may change, at any depth: refused, and nothing is made in or
// through it.
TEST_F(OwnFolderTest, ALevelThatIsALinkOrNotTheUsersAloneIsRefusedAtAnyDepth) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& root, const fs::path& victim)> plant;
        std::string text;
    };
    const auto open_to = [](fs::perms perms, const char* level) {
        return [perms, level](const fs::path& root, const fs::path&) {
            fs::create_directories(root / level);
            fs::permissions(root / level, perms);
        };
    };
    const std::vector<Case> cases{
        {"the first level a link",
         [](const fs::path& root, const fs::path& victim) {
             fs::create_directories(root);
             fs::create_directory_symlink(victim, root / "Vokta");
         },
         "a symbolic link (" + (root() / "Vokta").string() + ")"},
        {"the last level a link",
         [](const fs::path& root, const fs::path& victim) {
             fs::create_directories(root / "Vokta" / "driver-helper");
             fs::create_directory_symlink(victim, root / "Vokta" / "driver-helper" / "scratch");
         },
         "a symbolic link (" + (root() / "Vokta" / "driver-helper" / "scratch").string() + ")"},
        {"a level open to all", open_to(fs::perms::all, "Vokta/driver-helper"),
         "others may write it (" + (root() / "Vokta" / "driver-helper").string() + ")"},
        {"a level the group may write", open_to(fs::perms::owner_all | fs::perms::group_all, "Vokta"),
         "others may write it (" + (root() / "Vokta").string() + ")"},
        {"a file in a level's place", [](const fs::path& root, const fs::path&) { put(root / "Vokta", "x"); },
         "not a folder (" + (root() / "Vokta").string() + ")"},
        {"a root anyone may write",
         [](const fs::path& root, const fs::path&) {
             fs::create_directories(root);
             fs::permissions(root, fs::perms::all);
         },
         "others may write it (" + root().string() + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root());
        fs::remove_all(victim());
        fs::create_directories(victim());
        fs::permissions(victim(), fs::perms::owner_all);
        c.plant(root(), victim());
        const auto folder = open();
        ASSERT_FALSE(folder);
        EXPECT_EQ(folder.error().text, c.text);
        EXPECT_TRUE(fs::is_empty(victim()));
    }
    fs::remove_all(root());
    fs::create_directories(root());
    fs::permissions(root(), fs::perms::all | fs::perms::sticky_bit);
    EXPECT_TRUE(open()) << "a shared folder with the sticky bit, as /tmp is, lets nobody move our levels";
}

TEST_F(OwnFolderTest, FilesAreMadeReplacedAndReadWithoutFollowingALink) {
    auto folder = open();
    ASSERT_TRUE(folder);
    const fs::path in = folder->path();
    put(victim() / "target", "theirs");

    ASSERT_TRUE(folder->write_new_file("a.inf", "first"));
    EXPECT_EQ(mode_of(in / "a.inf"), 0600u);
    EXPECT_FALSE(folder->write_new_file("a.inf", "again")) << "made by this call alone";
    fs::create_symlink(victim() / "target", in / "link.inf");
    EXPECT_FALSE(folder->write_new_file("link.inf", "through"));
    const auto linked_read = folder->read_file("link.inf", 100);
    ASSERT_FALSE(linked_read);
    EXPECT_EQ(linked_read.error().text, "a symbolic link (" + (in / "link.inf").string() + ")");

    ASSERT_TRUE(folder->replace_file("link.inf", "ours"));
    EXPECT_EQ(read_file(victim() / "target").value(), "theirs") << "the link was replaced, not written through";
    EXPECT_EQ(folder->read_file("link.inf", 100).value(), "ours");
    ASSERT_TRUE(folder->replace_file("a.inf", "second"));
    EXPECT_EQ(folder->read_file("a.inf", 100).value(), "second");
    EXPECT_EQ(mode_of(in / "a.inf"), 0600u);

    const auto over = folder->read_file("a.inf", 5);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text, "larger than 5 bytes (" + (in / "a.inf").string() + ")");
    ::chmod((in / "a.inf").c_str(), 0620);
    EXPECT_FALSE(folder->read_file("a.inf", 100)) << "a file the group may write";
    for (const std::string name : {"", ".", "..", "x/y"}) {
        EXPECT_FALSE(folder->write_new_file(name, "x")) << name;
        EXPECT_FALSE(folder->read_file(name, 1)) << name;
    }
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(in)) left += entry.path().filename().string().starts_with(".");
    EXPECT_EQ(left, 0u) << "no temporary file stays behind";
}

// Whatever is renamed or linked into the path after the walk, the held folder's files stay where
// they were written, and the path is no longer taken for it.
TEST_F(OwnFolderTest, WorkGoesToTheHeldFolderAndAPathThatLeadsElsewhereIsNoticed) {
    auto folder = open();
    ASSERT_TRUE(folder);
    const fs::path at = folder->path();
    EXPECT_TRUE(folder->check_still_here());

    fs::rename(at, scratch_.path() / "moved");
    fs::create_directory_symlink(victim(), at);
    fs::create_directories(victim());
    ASSERT_TRUE(folder->write_new_file("x.cat", "catalogue"));
    EXPECT_TRUE(fs::exists(scratch_.path() / "moved" / "x.cat"));
    EXPECT_TRUE(fs::is_empty(victim()));
    const auto linked = folder->check_still_here();
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().text, "a symbolic link (" + at.string() + ")");

    fs::remove(at);
    fs::create_directory(at, scratch_.path() / "moved");
    ::chmod(at.c_str(), 0700);
    const auto replaced = folder->check_still_here();
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().text, "another folder is there now (" + at.string() + ")");
}

TEST_F(OwnFolderTest, AStampChangesWhenAnotherFileIsSwappedInOrTheLengthChanges) {
    auto folder = open();
    ASSERT_TRUE(folder);
    const fs::path file = folder->path() / "x.inf";
    ASSERT_TRUE(folder->write_new_file("x.inf", "verified"));
    const FileStamp written = folder->stamp("x.inf").value();
    EXPECT_EQ(written.size, 8u);
    EXPECT_EQ(folder->stamp("x.inf").value(), written);

    // Only what no clock granularity can hide: another file, or another length.
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"renamed over",
         [&] {
             put(folder->path() / "other", "verified");
             fs::rename(folder->path() / "other", file);
         }},
        {"rewritten longer", [&] { std::ofstream(file, std::ios::binary | std::ios::trunc) << "verified!"; }},
    };
    FileStamp before = written;
    for (const auto& [what, change] : changes) {
        change();
        const auto after = folder->stamp("x.inf");
        ASSERT_TRUE(after) << what;
        EXPECT_NE(*after, before) << what;
        before = *after;
    }
    fs::remove(file);
    fs::create_symlink(victim(), file);
    EXPECT_FALSE(folder->stamp("x.inf"));
}

TEST_F(OwnFolderTest, ATreeIsRemovedWithoutReachingThroughItsLinks) {
    auto folder = open();
    ASSERT_TRUE(folder);
    put(victim() / "precious.txt", "keep");
    const fs::path tree = folder->path() / "package";
    put(tree / "x.inf", "inf");
    put(tree / "deep" / "deeper" / "y.cat", "cat");
    fs::create_directory_symlink(victim(), tree / "deep" / "out");
    fs::create_symlink(victim() / "precious.txt", tree / "file-link");
    ASSERT_TRUE(folder->remove_tree("package"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(read_file(victim() / "precious.txt").value(), "keep");
    EXPECT_TRUE(folder->remove_tree("package")) << "nothing there is nothing to do";

    fs::create_directory_symlink(victim(), tree);
    const auto linked = folder->remove_tree("package");
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().text, "a symbolic link (" + tree.string() + ")");
    EXPECT_EQ(read_file(victim() / "precious.txt").value(), "keep");
}

// A level flipped between the user's own folder and a link to someone else's, while the walk
// runs again and again: every walk that succeeds holds the user's folder, and nothing ever lands
// in the other one.
TEST_F(OwnFolderTest, ALevelFlippingToALinkNeverLetsAWriteThrough) {
    ASSERT_TRUE(open());
    const fs::path level = root() / "Vokta" / "driver-helper";
    const fs::path side = scratch_.path() / "link";
    fs::create_directories(victim());
    fs::create_directory_symlink(victim(), side);

    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        // One exchange a step, so the level is always either the user's folder or the link.
        while (!stop.load()) ::renameat2(AT_FDCWD, level.c_str(), AT_FDCWD, side.c_str(), RENAME_EXCHANGE);
    });
    for (int i = 0; i < 300; ++i) {
        if (auto folder = OwnFolder::open(root(), kLevels)) (void)folder->replace_file("state.json", "{}");
    }
    stop = true;
    flipper.join();
    EXPECT_TRUE(fs::is_empty(victim()));
}

}  // namespace
}  // namespace vokta::platform
