#include "platform/file_ops.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/atomic_file.hpp"
#include "platform/linux/scratch_folder.hpp"
#include "platform/plain_file.hpp"

namespace vokta::platform {
namespace {

// A clean-up that walked a folder must not reach through what was swapped in after the walk: a
// link is refused instead of followed, and a FIFO instead of waited on.
TEST(FileOps, EmptyingAndReadingTakeOnlyARegularFileAtThePath) {
    const linux_backend::ScratchFolder folder;
    const auto target = folder.path() / "elsewhere.log";
    ASSERT_TRUE(write_file_no_follow(target, "kept bytes"));
    const auto link = folder.path() / "link.log";
    std::filesystem::create_symlink(target, link);
    const auto fifo = folder.path() / "pipe.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    for (const auto& path : {link, fifo, folder.path()}) {
        SCOPED_TRACE(path.string());
        EXPECT_FALSE(truncate_file(path));
        EXPECT_FALSE(read_file_prefix(path, 100));
    }
    EXPECT_EQ(read_file(target).value(), "kept bytes");

    EXPECT_EQ(read_file_prefix(target, 4).value(), "kept");
    EXPECT_EQ(read_file_prefix(target, 100).value(), "kept bytes");
    ASSERT_TRUE(truncate_file(target));
    EXPECT_EQ(read_file_prefix(target, 100).value(), "");
    EXPECT_FALSE(truncate_file(folder.path() / "missing.log"));
}

}  // namespace
}  // namespace vokta::platform
