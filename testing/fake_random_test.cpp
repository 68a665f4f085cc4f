#include "testing/fake_random.hpp"

#include <gtest/gtest.h>

#include <array>

namespace vokta::testing {
namespace {

TEST(SequenceRandom, RepeatsItsBytesAcrossCalls) {
    SequenceRandom random({1, 2, 3});
    std::array<std::uint8_t, 2> first{};
    std::array<std::uint8_t, 3> second{};
    ASSERT_TRUE(random.fill(first));
    ASSERT_TRUE(random.fill(second));
    EXPECT_EQ(first, (std::array<std::uint8_t, 2>{1, 2}));
    EXPECT_EQ(second, (std::array<std::uint8_t, 3>{3, 1, 2}));
}

}  // namespace
}  // namespace vokta::testing
