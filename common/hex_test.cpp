#include "common/hex.hpp"

#include <gtest/gtest.h>

namespace vokta::common {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct HexCase {
    Bytes bytes;
    const char* text;
};

TEST(Hex, EncodesLowerCaseAndDecodesBack) {
    const std::vector<HexCase> cases = {
        {{}, ""},
        {{0x00}, "00"},
        {{0x0f, 0xf0}, "0ff0"},
        {{0xde, 0xad, 0xbe, 0xef}, "deadbeef"},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}, "0123456789abcdef"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex_encode(c.bytes), c.text);
        EXPECT_EQ(hex_decode(c.text), c.bytes) << c.text;
    }
    EXPECT_EQ(hex_encode(std::string_view("\x00\xff", 2)), "00ff");
}

TEST(Hex, DecodesEitherCase) {
    EXPECT_EQ(hex_decode("DEADbeef"), (Bytes{0xde, 0xad, 0xbe, 0xef}));
    EXPECT_EQ(hex_decode("aBcD"), (Bytes{0xab, 0xcd}));
}

TEST(Hex, RefusesOddLengthsAndNonDigits) {
    for (const char* text : {"a", "abc", "zz", "0g", "g0", " 0", "0 ", "0x", "-1", "+1"}) {
        EXPECT_EQ(hex_decode(text), std::nullopt) << text;
    }
}

TEST(Hex, EveryByteSurvivesTheRoundTrip) {
    Bytes all(256);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(hex_decode(hex_encode(all)), all);
}

}  // namespace
}  // namespace vokta::common
