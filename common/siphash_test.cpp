#include "common/siphash.hpp"

#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace vokta::common {
namespace {

SipKey counting_key() {
    SipKey key{};
    std::iota(key.begin(), key.end(), std::uint8_t{0});
    return key;
}

std::vector<std::uint8_t> counting_bytes(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// The reference vectors of SipHash-2-4 (key 00..0f, message 00..n-1) pin the rounds, the key
// and the output's byte order; the 1-3 variant differs only in its round counts.
TEST(SipHash, MatchesTheReferenceVectors) {
    struct Case {
        std::size_t length;
        std::uint64_t expected;
    };
    for (const Case c : {Case{0, 0x726fdb47dd0e0e31}, Case{1, 0x74f839c593dc67fd}, Case{8, 0x93f5f5799a932462},
                         Case{15, 0xa129ca6149be45e5}}) {
        EXPECT_EQ(siphash(2, 4, counting_key(), counting_bytes(c.length)), c.expected) << c.length;
    }
}

TEST(SipHash, OneThreeIsItsOwnFunction) {
    const auto bytes = counting_bytes(12);
    EXPECT_NE(siphash_1_3(counting_key(), bytes), siphash(2, 4, counting_key(), bytes));
    EXPECT_EQ(siphash_1_3(SipKey{}, bytes), siphash_1_3(SipKey{}, bytes));
}

}  // namespace
}  // namespace vokta::common
