#include "desktop/cursor_link/report_words.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "common/text.hpp"
#include "common/utf8.hpp"

namespace vokta::cursor_link {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Sign handling for from_chars, which reads "-" but never "+": the digits must follow the sign.
template <class T>
std::optional<T> parse_integer(std::string_view word, bool allow_minus) {
    if (word.empty()) return std::nullopt;
    std::string_view number = word;
    std::string_view digits = word;
    if (word.front() == '+') {
        number.remove_prefix(1);
        digits.remove_prefix(1);
    } else if (word.front() == '-') {
        if (!allow_minus) return std::nullopt;
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return std::nullopt;
    T value{};
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
    return value;
}

bool equals_folded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// digits [ "." digits* ] [ ("e" | "E") [sign] digits ]
bool is_decimal_float(std::string_view body) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < body.size() && is_digit(body[i])) ++i;
        return i - from;
    };
    if (digits() == 0) return false;
    if (i < body.size() && body[i] == '.') {
        ++i;
        (void)digits();
    }
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == body.size();
}

}  // namespace

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = std::string_view::npos;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const common::Utf8Char c = common::decode_utf8_char(text, pos);
        const bool blank = c.valid && common::is_unicode_white_space(c.code_point);
        if (blank && start != std::string_view::npos) {
            words.push_back(text.substr(start, pos - start));
            start = std::string_view::npos;
        } else if (!blank && start == std::string_view::npos) {
            start = pos;
        }
        pos += c.length;
    }
    if (start != std::string_view::npos) words.push_back(text.substr(start));
    return words;
}

std::optional<std::uint16_t> parse_u16_word(std::string_view word) { return parse_integer<std::uint16_t>(word, false); }
std::optional<std::uint32_t> parse_u32_word(std::string_view word) { return parse_integer<std::uint32_t>(word, false); }
std::optional<std::uint64_t> parse_u64_word(std::string_view word) { return parse_integer<std::uint64_t>(word, false); }
std::optional<std::int32_t> parse_i32_word(std::string_view word) { return parse_integer<std::int32_t>(word, true); }
std::optional<std::int64_t> parse_i64_word(std::string_view word) { return parse_integer<std::int64_t>(word, true); }

std::optional<double> parse_f64_word(std::string_view word, bool allow_non_finite) {
    bool negative = false;
    std::string_view body = word;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (allow_non_finite) {
        if (equals_folded(body, "inf") || equals_folded(body, "infinity")) {
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        }
        if (equals_folded(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    }
    if (!is_decimal_float(body)) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    // An out-of-range exponent is still a number: it reads as infinity or zero.
    if (error == std::errc::result_out_of_range) {
        value = std::strtod(std::string(body).c_str(), nullptr);
    } else if (error != std::errc{} || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace vokta::cursor_link
