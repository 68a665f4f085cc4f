#include "common/text.hpp"

#include <charconv>

#include "common/utf8.hpp"

namespace vokta::common {
namespace {

constexpr bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The byte length of the white-space character at the start, or 0.
std::size_t leading_space_length(std::string_view text) {
    if (text.empty()) return 0;
    const Utf8Char c = decode_utf8_char(text, 0);
    return c.valid && is_unicode_white_space(c.code_point) ? c.length : 0;
}

// The byte length of the white-space character at the end, or 0. A character is at most four
// bytes: its lead byte is found by stepping back over up to three continuation bytes.
std::size_t trailing_space_length(std::string_view text) {
    std::size_t start = text.size();
    while (start > 0 && text.size() - start < 4) {
        --start;
        if (!is_continuation(text[start])) break;
    }
    const std::string_view last = text.substr(start);
    const std::size_t length = leading_space_length(last);
    return length == last.size() ? length : 0;
}

}  // namespace

bool is_unicode_white_space(char32_t code_point) {
    switch (code_point) {
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return code_point >= 0x2000 && code_point <= 0x200A;
    }
}

std::string_view trim(std::string_view text) {
    while (const std::size_t n = leading_space_length(text)) text.remove_prefix(n);
    while (const std::size_t n = trailing_space_length(text)) text.remove_suffix(n);
    return text;
}

std::optional<std::int32_t> parse_i32_decimal(std::string_view text) {
    // from_chars reads a '-' but no '+'; the first character after any sign must be a digit,
    // or from_chars would take "+-1" once the '+' is cut.
    std::string_view number = text;
    std::string_view digits = text;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        digits.remove_prefix(1);
        if (text.front() == '+') number.remove_prefix(1);
    }
    if (digits.empty() || !is_ascii_digit(digits.front())) return std::nullopt;
    std::int32_t value = 0;
    const char* const last = number.data() + number.size();
    const auto [end, error] = std::from_chars(number.data(), last, value);
    if (error != std::errc{} || end != last) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> parse_u32_decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || !is_ascii_digit(text.front())) return std::nullopt;
    std::uint32_t value = 0;
    const char* const last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (error != std::errc{} || end != last) return std::nullopt;
    return value;
}

}  // namespace vokta::common
