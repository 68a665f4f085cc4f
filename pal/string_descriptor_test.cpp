#include "pal/string_descriptor.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vokta_pal {
namespace {

TEST(StringDescriptor, DecodesUtf16Text) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{8, 3, 'A', 0, 'b', 0, 'c', 0}, "Abc"},
        {{2, 3}, ""},
        {{8, 3, 'A', 0, 'b', 0}, "Ab"},                              // cut transfer
        {{6, 3, 'A', 0, 'b', 0, 'c', 0}, "Ab"},                      // bLength wins
        {{6, 3, 0xE9, 0x00, 0xAC, 0x20}, "\xC3\xA9\xE2\x82\xAC"},    // é €
        {{6, 3, 0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},        // surrogate pair
        {{4, 3, 0x3D, 0xD8}, "\xEF\xBF\xBD"},                        // lone surrogate
        {{8, 2, 'A', 0}, std::nullopt},
        {{1}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_string_descriptor(c.bytes), c.expected);
}

TEST(StringDescriptor, ReadsTheLanguageList) {
    EXPECT_EQ(decode_language_ids(std::vector<std::uint8_t>{6, 3, 0x09, 0x04, 0x07, 0x04}),
              (std::vector<std::uint16_t>{0x0409, 0x0407}));
    EXPECT_TRUE(decode_language_ids(std::vector<std::uint8_t>{2, 3}).empty());
    EXPECT_TRUE(decode_language_ids(std::vector<std::uint8_t>{}).empty());
}

}  // namespace
}  // namespace vokta_pal
