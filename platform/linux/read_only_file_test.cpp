#include "platform/read_only_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <string>

#include "platform/linux/scratch_folder.hpp"
#include "platform/plain_file.hpp"

namespace vokta::platform {
namespace {

namespace fs = std::filesystem;

FileStamp identity_of(const fs::path& path) { return ReadOnlyFile::open(path).value().identity(); }

// What a kept verdict on a file's bytes relies on: the same file keeps its identity, and every
// way of putting other bytes at the path changes it.
TEST(ReadOnlyFile, TheIdentityChangesWhenTheFileDoes) {
    const linux_backend::ScratchFolder folder;
    const fs::path file = folder.path() / "package.bin";
    ASSERT_TRUE(write_file_no_follow(file, "first bytes"));
    const FileStamp first = identity_of(file);
    EXPECT_EQ(first.size, 11u);
    EXPECT_EQ(identity_of(file), first);
    const fs::path link = folder.path() / "link.bin";
    fs::create_symlink(file, link);
    EXPECT_EQ(identity_of(link), first);

    struct Change {
        const char* label;
        void (*apply)(const fs::path& file);
    };
    const Change changes[] = {
        {"written again with as many bytes",
         [](const fs::path& at) { ASSERT_TRUE(write_file_no_follow(at, "other bytes")); }},
        {"replaced by a file of the same length and time",
         [](const fs::path& at) {
             const fs::path other = at.parent_path() / "other.bin";
             ASSERT_TRUE(write_file_no_follow(other, "first bytes"));
             fs::last_write_time(other, fs::last_write_time(at));
             fs::rename(other, at);
         }},
        {"touched",
         [](const fs::path& at) { fs::last_write_time(at, fs::last_write_time(at) + std::chrono::seconds(1)); }},
        {"grown", [](const fs::path& at) { fs::resize_file(at, fs::file_size(at) + 1); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.label);
        // An hour back, so that a write now gives another time whatever the clock's resolution.
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
        const FileStamp before = identity_of(file);
        change.apply(file);
        EXPECT_NE(identity_of(file), before);
    }
}

TEST(ReadOnlyFile, ReadsAtAnOffsetAndRefusesWhatIsNoRegularFile) {
    const linux_backend::ScratchFolder folder;
    const fs::path file = folder.path() / "data.bin";
    ASSERT_TRUE(write_file_no_follow(file, "0123456789"));
    const auto opened = ReadOnlyFile::open(file);
    ASSERT_TRUE(opened);
    std::array<char, 4> buffer{};
    EXPECT_EQ(opened->read_at(0, buffer).value(), 4u);
    EXPECT_EQ(std::string(buffer.data(), 4), "0123");
    EXPECT_EQ(opened->read_at(8, buffer).value(), 2u);
    EXPECT_EQ(std::string(buffer.data(), 2), "89");
    EXPECT_EQ(opened->read_at(10, buffer).value(), 0u);

    const fs::path fifo = folder.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {fifo, folder.path(), folder.path() / "missing"}) {
        EXPECT_FALSE(ReadOnlyFile::open(path)) << path;
    }
}

}  // namespace
}  // namespace vokta::platform
