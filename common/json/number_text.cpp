#include "common/json/number_text.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace vokta::json::detail {
namespace {

// A non-zero magnitude as 0.<digits> x 10^point, with the shortest digits that read back.
struct Shortest {
    std::string digits;
    int point = 0;
};

Shortest shortest(double magnitude) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    Shortest out;
    for (char c : text.substr(0, e)) {
        if (c != '.') {
            out.digits.push_back(c);
        }
    }
    std::string_view exponent = text.substr(e + 1);
    if (exponent.front() == '+') {
        exponent.remove_prefix(1);
    }
    int power = 0;
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), power);
    out.point = power + 1;
    return out;
}

// Without an exponent: 0.001234, 12.34, 1234000.0.
void append_positional(std::string& out, const Shortest& number) {
    const auto count = static_cast<int>(number.digits.size());
    if (number.point <= 0) {
        out.append("0.").append(static_cast<std::size_t>(-number.point), '0').append(number.digits);
    } else if (number.point >= count) {
        out.append(number.digits).append(static_cast<std::size_t>(number.point - count), '0').append(".0");
    } else {
        const auto split = static_cast<std::size_t>(number.point);
        out.append(number.digits, 0, split).append(".").append(number.digits, split);
    }
}

// The sign, and true when there is more than a zero to write.
bool append_sign_or_zero(std::string& out, double value) {
    if (std::signbit(value)) {
        out.push_back('-');
    }
    if (value == 0.0) {
        out.append("0.0");
        return false;
    }
    return true;
}

}  // namespace

void append_json_float(std::string& out, double value) {
    if (!append_sign_or_zero(out, value)) {
        return;
    }
    const Shortest number = shortest(std::fabs(value));
    if (number.point > -5 && number.point <= 16) {
        append_positional(out, number);
        return;
    }
    out.push_back(number.digits[0]);
    if (number.digits.size() > 1) {
        out.append(".").append(number.digits, 1);
    }
    out.append("e").append(std::to_string(number.point - 1));
}

std::string plain_float(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    std::string out;
    if (append_sign_or_zero(out, value)) {
        append_positional(out, shortest(std::fabs(value)));
    }
    return out;
}

}  // namespace vokta::json::detail
