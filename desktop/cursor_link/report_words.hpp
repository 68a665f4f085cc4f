#pragma once
// The word forms of the phone's reports: texts split at runs of white space, and the decimal
// numbers inside them. Unsigned kinds take an optional "+", signed ones also "-"; nothing else
// may stand around the digits, and a value out of the kind's range is no number.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vokta::cursor_link {

// The words of a text, split at runs of Unicode white space; empty words do not count.
std::vector<std::string_view> split_words(std::string_view text);

std::optional<std::uint16_t> parse_u16_word(std::string_view word);
std::optional<std::uint32_t> parse_u32_word(std::string_view word);
std::optional<std::uint64_t> parse_u64_word(std::string_view word);
std::optional<std::int32_t> parse_i32_word(std::string_view word);
std::optional<std::int64_t> parse_i64_word(std::string_view word);
// A decimal floating-point number: optional sign, digits, optional fraction and exponent.
// `allow_non_finite` also reads the spellings inf, infinity and nan in any letter case.
std::optional<double> parse_f64_word(std::string_view word, bool allow_non_finite = false);

}  // namespace vokta::cursor_link
