#include "common/text.hpp"

#include <gtest/gtest.h>

namespace vokta::common {
namespace {

struct TrimCase {
    const char* name;
    std::string_view text;
    std::string_view trimmed;
};

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEnds) {
    using namespace std::string_view_literals;
    const std::vector<TrimCase> cases = {
        {"empty", ""sv, ""sv},
        {"only spaces", " \t \n"sv, ""sv},
        {"ascii spaces", "  a b  "sv, "a b"sv},
        {"ascii controls", "\t\n\v\f\r x \r\n"sv, "x"sv},
        {"ideographic space", "\u3000value\u3000"sv, "value"sv},
        {"no-break space", "\u00A0value\u00A0"sv, "value"sv},
        {"next line", "\u0085value\u0085"sv, "value"sv},
        {"line and paragraph separators", "\u2028value\u2029"sv, "value"sv},
        {"en quad to hair space", "\u2000\u200Avalue\u2005"sv, "value"sv},
        {"ogham, narrow and math spaces", "\u1680\u202Fvalue\u205F"sv, "value"sv},
        {"only ideographic space", "\u3000\u3000"sv, ""sv},
        {"zero width space is not white space", "\u200Bvalue\u200B"sv, "\u200Bvalue\u200B"sv},
        {"byte order mark is not white space", "\uFEFFvalue"sv, "\uFEFFvalue"sv},
        {"mongolian vowel separator is not white space", "\u180Evalue"sv, "\u180Evalue"sv},
        {"inner spaces stay", " a\u3000b "sv, "a\u3000b"sv},
        {"non-space letter at the end", " \u00E9"sv, "\u00E9"sv},
        {"cut sequence is not trimmed", " \xE3\x80"sv, "\xE3\x80"sv},
        {"invalid byte stops trimming", "\xFF \x80"sv, "\xFF \x80"sv},
        {"stray continuations before a space", "a\x80\x80\x80\x80 "sv, "a\x80\x80\x80\x80"sv},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim(c.text), c.trimmed) << c.name;
    }
}

TEST(Trim, ReturnsAViewIntoTheInput) {
    const std::string text = "\u3000 abc \u3000";
    const std::string_view trimmed = trim(text);
    EXPECT_EQ(trimmed.data(), text.data() + 4);
    EXPECT_EQ(trimmed.size(), 3u);
}

struct IntCase {
    std::string_view text;
    std::optional<std::int32_t> value;
};

TEST(ParseI32Decimal, AcceptsOnlyASignAndDigitsInRange) {
    const std::vector<IntCase> cases = {
        {"0", 0},
        {"+0", 0},
        {"-0", 0},
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"007", 7},
        {"2147483647", 2147483647},
        {"+2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"12a", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"+-1", std::nullopt},
        {"-+1", std::nullopt},
        {"--1", std::nullopt},
        {"++1", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
        {"1.0", std::nullopt},
        {"1_000", std::nullopt},
        {"\uFF11", std::nullopt},  // fullwidth digit one
        {std::string_view("1\0", 2), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_i32_decimal(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(ParseU32Decimal, AcceptsOnlyAPlusAndDigitsInRange) {
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> value;
    };
    const Case cases[] = {
        {"0", 0u},
        {"+0", 0u},
        {"5", 5u},
        {"+5", 5u},
        {"007", 7u},
        {"4294967295", 4294967295u},
        {"+4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"-0", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"++1", std::nullopt},
        {"+-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x10", std::nullopt},
        {"1.0", std::nullopt},
        {std::string_view("1\0", 2), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_u32_decimal(c.text), c.value) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace vokta::common
