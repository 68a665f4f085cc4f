#include "platform/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "platform/fault_injection.hpp"

namespace vokta::platform {
namespace {

TEST(SystemRandom, FillsLargeBuffersCompletely) {
    // Well above getrandom's single-call guarantee of 256 bytes; zero-filled tails would show.
    constexpr std::size_t size = 4 * 1024 * 1024;
    std::vector<std::uint8_t> a(size);
    std::vector<std::uint8_t> b(size);
    ASSERT_TRUE(system_random().fill(a));
    ASSERT_TRUE(system_random().fill(b));
    EXPECT_NE(a, b);
    const std::array<std::uint8_t, 4096> zeros{};
    EXPECT_FALSE(std::equal(zeros.begin(), zeros.end(), a.end() - zeros.size()));
    EXPECT_TRUE(system_random().fill({}));
}

TEST(SystemRandom, RetriesInterruptedCallsAndReportsFailures) {
    std::array<std::uint8_t, 32> out{};
    {
        const ScopedFault interrupted(FaultOp::RandomFill, EINTR, 3);
        EXPECT_TRUE(system_random().fill(out));
        EXPECT_EQ(interrupted.hits(), 3);
    }
    const ScopedFault broken(FaultOp::RandomFill, ENOSYS);
    const auto filled = system_random().fill(out);
    ASSERT_FALSE(filled);
    EXPECT_EQ(filled.error().code, ENOSYS);
    EXPECT_EQ(filled.error().text, "Function not implemented (os error 38)");
}

}  // namespace
}  // namespace vokta::platform
