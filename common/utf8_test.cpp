#include "common/utf8.hpp"

#include <gtest/gtest.h>

namespace vokta::common {
namespace {

struct LossyCase {
    const char* name;
    std::string_view bytes;
    bool valid;
    std::string_view decoded;
};

TEST(Utf8, ValidatesAndReplacesMaximalSubparts) {
    using namespace std::string_view_literals;
    const std::vector<LossyCase> cases = {
        {"empty", ""sv, true, ""sv},
        {"ascii with NUL", "a\0b"sv, true, "a\0b"sv},
        {"two, three, four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"sv, true,
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"sv},
        {"highest scalar", "\xF4\x8F\xBF\xBF"sv, true, "\xF4\x8F\xBF\xBF"sv},
        {"noncharacter U+FFFF", "\xEF\xBF\xBF"sv, true, "\xEF\xBF\xBF"sv},
        {"cut four-byte then ascii",
         "\xF0\x9F\x98"
         "A"sv,
         false,
         "\uFFFD"
         "A"sv},
        {"cut three-byte at the end", "x\xE2\x82"sv, false, "x\uFFFD"sv},
        {"stray continuation", "\x80"sv, false, "\uFFFD"sv},
        {"two stray continuations", "\x80\xBF"sv, false, "\uFFFD\uFFFD"sv},
        {"overlong two-byte", "\xC0\x80"sv, false, "\uFFFD\uFFFD"sv},
        {"overlong two-byte C1", "\xC1\xBF"sv, false, "\uFFFD\uFFFD"sv},
        {"overlong three-byte", "\xE0\x80\x80"sv, false, "\uFFFD\uFFFD\uFFFD"sv},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF"sv, false, "\uFFFD\uFFFD\uFFFD\uFFFD"sv},
        {"surrogate", "\xED\xA0\x80"sv, false, "\uFFFD\uFFFD\uFFFD"sv},
        {"above U+10FFFF", "\xF4\x90\x80\x80"sv, false, "\uFFFD\uFFFD\uFFFD\uFFFD"sv},
        {"never a lead byte", "\xF5\xFE\xFF"sv, false, "\uFFFD\uFFFD\uFFFD"sv},
        {"lead before a lead", "\xE2\xC3\xA9"sv, false, "\uFFFD\xC3\xA9"sv},
        {"long ascii run then a bad byte", "0123456789abcdef\xFF"sv, false, "0123456789abcdef\uFFFD"sv},
        {"sequence across an eight-byte step",
         "0123456\xE2\x82\xAC"
         "89abcdef"sv,
         true,
         "0123456\xE2\x82\xAC"
         "89abcdef"sv},
        // The example of the Unicode standard (chapter 3, U+FFFD substitution of maximal subparts).
        {"standard example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"sv, false,
         "a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"sv},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
        const std::string decoded = decode_utf8_lossy(c.bytes);
        EXPECT_EQ(decoded, c.decoded) << c.name;
        EXPECT_TRUE(is_valid_utf8(decoded)) << c.name;
    }
}

TEST(Utf8, FindsTheSequenceAPieceCutsShort) {
    using namespace std::string_view_literals;
    const std::pair<std::string_view, std::size_t> cases[] = {
        {""sv, 0},          {"abc"sv, 0},           {"a\xC3\xA9"sv, 0},        {"a\xC3"sv, 1},
        {"a\xE2\x82"sv, 2}, {"a\xF0\x9F\x98"sv, 3}, {"\xF0\x9F\x98\x80"sv, 0}, {"a\x80"sv, 0},
        {"a\xFF"sv, 0},
    };
    for (const auto& [bytes, pending] : cases) {
        EXPECT_EQ(unfinished_utf8_suffix(bytes), pending) << bytes.size();
    }
}

struct CharCase {
    std::string_view bytes;
    char32_t code_point;
    std::size_t length;
    bool valid;
};

TEST(Utf8, DecodesOneCharacterWithItsLength) {
    using namespace std::string_view_literals;
    const std::vector<CharCase> cases = {
        {"A"sv, U'A', 1, true},
        {"\xC2\xA0rest"sv, U'\u00A0', 2, true},
        {"\xE3\x80\x80"sv, U'\u3000', 3, true},
        {"\xF0\x9F\x98\x80"sv, U'\U0001F600', 4, true},
        {"\xF0\x9F\x98"
         "A"sv,
         replacement_character, 3, false},
        {"\xED\xA0\x80"sv, replacement_character, 1, false},
        {"\xFF"sv, replacement_character, 1, false},
    };
    for (const auto& c : cases) {
        const Utf8Char got = decode_utf8_char(c.bytes, 0);
        EXPECT_EQ(got.code_point, c.code_point) << c.bytes;
        EXPECT_EQ(got.length, c.length) << c.bytes;
        EXPECT_EQ(got.valid, c.valid) << c.bytes;
    }
}

TEST(Utf8, EncodesScalarValuesAtEveryLengthBoundary) {
    for (const char32_t code_point :
         {0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        std::string encoded;
        append_utf8(encoded, code_point);
        const Utf8Char back = decode_utf8_char(encoded, 0);
        EXPECT_TRUE(back.valid) << std::hex << static_cast<std::uint32_t>(code_point);
        EXPECT_EQ(back.code_point, code_point);
        EXPECT_EQ(back.length, encoded.size());
    }
}

TEST(Utf8, EncodesNonScalarValuesAsReplacement) {
    for (const char32_t code_point : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
        std::string encoded;
        append_utf8(encoded, code_point);
        EXPECT_EQ(encoded, "\uFFFD") << std::hex << static_cast<std::uint32_t>(code_point);
    }
}

}  // namespace
}  // namespace vokta::common
