#pragma once
// String helpers for reading settings and environment values.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vokta::common {

// Whether the code point has the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// The text without leading and trailing Unicode white space. Invalid UTF-8 is never trimmed.
std::string_view trim(std::string_view text);

// A decimal int32: an optional '+' or '-', then one or more ASCII digits, and nothing else.
// nullopt for anything else, including surrounding spaces and values out of range.
std::optional<std::int32_t> parse_i32_decimal(std::string_view text);

// A decimal uint32 as the bridge and the phone write one: an optional '+', then one or more ASCII
// digits, and nothing else. A '-', even on zero, is refused.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text);

}  // namespace vokta::common
