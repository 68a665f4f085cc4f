#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "common/json/value.hpp"
#include "testing/case_names.hpp"

namespace vokta::json {
namespace {

struct SyntaxCase {
    const char* name;
    std::string text;
    std::string error;
    friend void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << c.name; }
};

class SyntaxErrors : public ::testing::TestWithParam<SyntaxCase> {};

// Both roads share the parser, so each text fails the same way on both.
TEST_P(SyntaxErrors, ReportMessageAndPosition) {
    const SyntaxCase& c = GetParam();
    const auto value = parse(c.text);
    ASSERT_FALSE(value.has_value()) << c.text;
    EXPECT_EQ(value.error().to_string(), c.error);
    const auto decoded = decode_text<Value>(c.text);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().to_string(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Json, SyntaxErrors,
    ::testing::Values(
        SyntaxCase{"empty_text", "", "EOF while parsing a value at line 1 column 0"},
        SyntaxCase{"only_whitespace", "  \n ", "EOF while parsing a value at line 2 column 1"},
        SyntaxCase{"unclosed_list", "[1, 2", "EOF while parsing a list at line 1 column 5"},
        SyntaxCase{"list_ends_after_comma", "[1,", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"unclosed_object", R"({"a": 1)", "EOF while parsing an object at line 1 column 7"},
        SyntaxCase{"unclosed_string", R"({"a)", "EOF while parsing a string at line 1 column 3"},
        SyntaxCase{"not_a_value", "[1, ?]", "expected value at line 1 column 5"},
        SyntaxCase{"missing_colon", R"({"a" 1})", "expected `:` at line 1 column 6"},
        SyntaxCase{"missing_comma_in_list", "[1 2]", "expected `,` or `]` at line 1 column 4"},
        SyntaxCase{"missing_comma_in_object", R"({"a": 1 "b": 2})", "expected `,` or `}` at line 1 column 9"},
        SyntaxCase{"number_as_key", "{1: 2}", "key must be a string at line 1 column 2"},
        SyntaxCase{"unknown_escape", R"(["\q"])", "invalid escape at line 1 column 4"},
        SyntaxCase{"bad_hex_escape", R"(["\u12G4"])", "invalid escape at line 1 column 7"},
        SyntaxCase{"leading_zero", "[01]", "invalid number at line 1 column 3"},
        SyntaxCase{"no_digit_after_point", "[1.]", "invalid number at line 1 column 4"},
        SyntaxCase{"lone_minus", "-", "invalid number at line 1 column 1"},
        SyntaxCase{"number_out_of_range", "[1e400]", "number out of range at line 1 column 6"},
        SyntaxCase{"lone_leading_surrogate", R"(["\uD800"])",
                   "lone leading surrogate in hex escape at line 1 column 8"},
        SyntaxCase{"leading_surrogate_before_non_surrogate", R"(["\uD800\u0041"])",
                   "lone leading surrogate in hex escape at line 1 column 14"},
        SyntaxCase{"lone_trailing_surrogate", R"(["\uDC00"])",
                   "lone leading surrogate in hex escape at line 1 column 8"},
        SyntaxCase{"invalid_utf8_byte", "[\"\xff\"]", "invalid unicode code point at line 1 column 3"},
        SyntaxCase{"overlong_utf8", "[\"\xc0\xaf\"]", "invalid unicode code point at line 1 column 3"},
        SyntaxCase{"utf8_encoded_surrogate", "[\"\xed\xa0\x80\"]", "invalid unicode code point at line 1 column 5"},
        SyntaxCase{"control_character_in_string", "[\"a\x01\"]",
                   "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        SyntaxCase{"trailing_comma_in_list", "[1,]", "trailing comma at line 1 column 4"},
        SyntaxCase{"trailing_comma_in_object", R"({"a": 1,})", "trailing comma at line 1 column 9"},
        SyntaxCase{"trailing_characters", "[1] x", "trailing characters at line 1 column 5"},
        SyntaxCase{"misspelled_literal", "[tru]", "expected ident at line 1 column 5"},
        // A multi-line text: the line counts from 1, the column restarts on each line.
        SyntaxCase{"position_on_a_later_line", "{\n  \"a\": [\n    1,\n    true false\n  ]\n}",
                   "expected `,` or `]` at line 4 column 10"}),
    case_names::by_name);

TEST(Parse, GoodTextRoundTrips) {
    const auto value = parse(" \t\r\n{\"k\": [null, true, false, \"\\u00e9\\uD83D\\uDE00\\/\", {}]} \n");
    ASSERT_TRUE(value.has_value()) << value.error().to_string();
    EXPECT_EQ(to_string(*value), "{\"k\":[null,true,false,\"\xc3\xa9\xf0\x9f\x98\x80/\",{}]}");
}

TEST(Parse, RepeatedKeyLastWins) {
    const auto value = parse(R"({"b": 1, "a": 2, "b": 3})");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(to_string(*value), R"({"a":2,"b":3})");
}

// Arrays and objects alternating, `depth` levels deep.
std::string nested(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += i % 2 == 0 ? "[" : "{\"k\":";
    }
    text += "0";
    for (std::size_t i = depth; i > 0; --i) {
        text += (i - 1) % 2 == 0 ? "]" : "}";
    }
    return text;
}

TEST(Depth, LimitIs128OnBothRoads) {
    const std::string deepest = nested(128);
    EXPECT_TRUE(parse(deepest).has_value());
    EXPECT_TRUE(decode_text<Value>(deepest).has_value());

    const std::string too_deep = nested(129);
    // The 129th opening sits after 64 arrays and 64 objects: 64 * 1 + 64 * 5 characters.
    const std::string refused = "recursion limit exceeded at line 1 column 385";
    ASSERT_FALSE(parse(too_deep).has_value());
    EXPECT_EQ(parse(too_deep).error().to_string(), refused);
    ASSERT_FALSE(decode_text<Value>(too_deep).has_value());
    EXPECT_EQ(decode_text<Value>(too_deep).error().to_string(), refused);
}

TEST(Depth, BracketBombIsRefusedWithoutCrashing) {
    const std::string bomb(100000, '[');
    const auto value = parse(bomb);
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error().to_string(), "recursion limit exceeded at line 1 column 129");
    EXPECT_FALSE(decode_text<std::vector<Value>>(bomb).has_value());
}

}  // namespace
}  // namespace vokta::json
