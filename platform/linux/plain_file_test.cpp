#include "platform/plain_file.hpp"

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

}  // namespace
}  // namespace vokta::platform
