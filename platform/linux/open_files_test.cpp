#include "platform/open_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace vokta::platform {
namespace {

// A soft limit lowered to a few over what is open lets only a few through (more where descriptors
// above the limit leave gaps below it), with EMFILE after; put back, opens pass again. The count
// follows each open and close.
TEST(OpenFiles, ALoweredSoftLimitStopsOpensUntilItIsRaisedAgain) {
    const auto before = open_file_limit();
    ASSERT_TRUE(before) << before.error().text;
    EXPECT_LE(before->soft, before->hard);
    const auto open_now = open_file_count();
    ASSERT_TRUE(open_now) << open_now.error().text;

    std::vector<int> held;
    int last_error = 0;
    ASSERT_TRUE(set_open_file_soft_limit(*open_now + 4));
    for (int i = 0; i < 64; ++i) {
        const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) {
            last_error = errno;
            break;
        }
        held.push_back(descriptor);
    }
    ASSERT_TRUE(set_open_file_soft_limit(before->soft));
    EXPECT_EQ(last_error, EMFILE);
    EXPECT_GE(held.size(), 1u);
    EXPECT_LT(held.size(), 64u);
    EXPECT_EQ(open_file_count().value(), *open_now + held.size());

    const int again = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(again, 0);
    if (again >= 0) ::close(again);
    for (const int descriptor : held) ::close(descriptor);
    EXPECT_EQ(open_file_count().value(), *open_now);

    const auto refused = set_open_file_soft_limit(before->hard + 1);
    if (before->hard != static_cast<std::uint64_t>(-1)) {
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, EINVAL);
    }
    EXPECT_EQ(open_file_limit()->soft, before->soft);
}

}  // namespace
}  // namespace vokta::platform
