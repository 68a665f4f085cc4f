// Strict recursive-descent parser for JSON text. Recursion is bounded by the nesting limit, so
// even a text of nothing but '[' cannot exhaust the stack.
#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "common/json/node.hpp"

namespace vokta::json::detail {
namespace {

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void append_utf8(std::string& out, std::uint32_t code_point) {
    auto byte = [&out](std::uint32_t b) { out.push_back(static_cast<char>(b)); };
    if (code_point < 0x80) {
        byte(code_point);
    } else if (code_point < 0x800) {
        byte(0xC0 | (code_point >> 6));
        byte(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        byte(0xE0 | (code_point >> 12));
        byte(0x80 | ((code_point >> 6) & 0x3F));
        byte(0x80 | (code_point & 0x3F));
    } else {
        byte(0xF0 | (code_point >> 18));
        byte(0x80 | ((code_point >> 12) & 0x3F));
        byte(0x80 | ((code_point >> 6) & 0x3F));
        byte(0x80 | (code_point & 0x3F));
    }
}

// Whether a numeric lexeme that from_chars found out of range is too large (an error) rather
// than too small (read as zero): from_chars reports both alike. Decided by the decimal exponent
// of the first significant digit.
bool exceeds_range(std::string_view lexeme) {
    std::size_t i = lexeme.front() == '-' ? 1 : 0;
    long long integer_digits = 0;
    long long leading_fraction_zeros = 0;
    bool significant = false;
    for (; i < lexeme.size() && is_digit(lexeme[i]); ++i) {
        significant = significant || lexeme[i] != '0';
        integer_digits += significant ? 1 : 0;
    }
    if (i < lexeme.size() && lexeme[i] == '.') {
        for (++i; i < lexeme.size() && is_digit(lexeme[i]); ++i) {
            if (!significant && lexeme[i] == '0') {
                ++leading_fraction_zeros;
            } else {
                significant = true;
            }
        }
    }
    long long exponent = 0;
    bool exponent_negative = false;
    if (i < lexeme.size()) {
        ++i;  // 'e' or 'E'
        exponent_negative = lexeme[i] == '-';
        i += (lexeme[i] == '-' || lexeme[i] == '+') ? 1 : 0;
        for (; i < lexeme.size(); ++i) {
            exponent = std::min(exponent * 10 + (lexeme[i] - '0'), 1'000'000'000LL);
        }
    }
    const long long magnitude = integer_digits > 0 ? integer_digits - 1 : -leading_fraction_zeros - 1;
    return magnitude + (exponent_negative ? -exponent : exponent) > 0;
}

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Result<Node> run() {
        Node root;
        if (!value(root, 0)) {
            return std::unexpected(std::move(*error_));
        }
        skip_space();
        if (pos_ < text_.size()) {
            fail_here("trailing characters");
            return std::unexpected(std::move(*error_));
        }
        return root;
    }

private:
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    void skip_space() {
        while (pos_ < text_.size() && is_space(text_[pos_])) {
            ++pos_;
        }
    }

    bool fail_at(std::size_t offset, std::string_view message) {
        error_ = error_at(text_, offset, std::string(message));
        return false;
    }
    bool fail_here(std::string_view message) { return fail_at(pos_, message); }

    bool value(Node& out, int depth) {
        skip_space();
        if (at_end()) {
            return fail_here("EOF while parsing a value");
        }
        bool ok = false;
        switch (peek()) {
            case 'n':
                out.kind = Kind::null;
                ok = literal("null");
                break;
            case 't':
                out.kind = Kind::boolean;
                out.boolean = true;
                ok = literal("true");
                break;
            case 'f':
                out.kind = Kind::boolean;
                ok = literal("false");
                break;
            case '"':
                out.kind = Kind::string;
                ok = string(out.string);
                break;
            case '[': ok = array(out, depth + 1); break;
            case '{': ok = object(out, depth + 1); break;
            default:
                if (peek() == '-' || is_digit(peek())) {
                    ok = number(out);
                } else {
                    return fail_here("expected value");
                }
        }
        out.end = pos_;
        return ok;
    }

    bool literal(std::string_view word) {
        for (char expected : word) {
            if (at_end()) {
                return fail_here("EOF while parsing a value");
            }
            if (peek() != expected) {
                return fail_here("expected ident");
            }
            ++pos_;
        }
        return true;
    }

    enum class Step { more, done, failed };

    // The closing bracket (done) or something else (more), after any whitespace.
    Step closing_or_more(char closing, std::string_view eof_message) {
        skip_space();
        if (at_end()) {
            fail_here(eof_message);
            return Step::failed;
        }
        if (peek() == closing) {
            ++pos_;
            return Step::done;
        }
        return Step::more;
    }

    // At the opening bracket: the container is empty (done) or its first item follows (more).
    Step open(char closing, int depth, std::string_view eof_message) {
        if (depth > max_depth) {
            fail_here("recursion limit exceeded");
            return Step::failed;
        }
        ++pos_;
        return closing_or_more(closing, eof_message);
    }

    // After an item: the closing bracket (done), or a comma and another item (more).
    Step next(char closing, std::string_view eof_message, std::string_view expected_message) {
        if (const Step step = closing_or_more(closing, eof_message); step != Step::more) {
            return step;
        }
        if (peek() != ',') {
            fail_here(expected_message);
            return Step::failed;
        }
        ++pos_;
        skip_space();
        if (at_end()) {
            fail_here("EOF while parsing a value");
            return Step::failed;
        }
        if (peek() == closing) {
            fail_here("trailing comma");
            return Step::failed;
        }
        return Step::more;
    }

    bool array(Node& out, int depth) {
        out.kind = Kind::array;
        constexpr std::string_view eof = "EOF while parsing a list";
        Step step = open(']', depth, eof);
        while (step == Step::more) {
            if (!value(out.elements.emplace_back(), depth)) {
                return false;
            }
            step = next(']', eof, "expected `,` or `]`");
        }
        return step == Step::done;
    }

    bool object(Node& out, int depth) {
        out.kind = Kind::object;
        constexpr std::string_view eof = "EOF while parsing an object";
        Step step = open('}', depth, eof);
        while (step == Step::more) {
            if (peek() != '"') {
                return fail_here("key must be a string");
            }
            NodeMember& member = out.members.emplace_back();
            if (!string(member.key)) {
                return false;
            }
            member.key_end = pos_;
            skip_space();
            if (at_end()) {
                return fail_here(eof);
            }
            if (peek() != ':') {
                return fail_here("expected `:`");
            }
            ++pos_;
            if (!value(member.value, depth)) {
                return false;
            }
            step = next('}', eof, "expected `,` or `}`");
        }
        return step == Step::done;
    }

    // At the opening quote; leaves pos_ just past the closing one.
    bool string(std::string& out) {
        ++pos_;
        while (true) {
            const std::size_t run = pos_;
            while (pos_ < text_.size()) {
                const auto c = static_cast<unsigned char>(text_[pos_]);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) {
                    break;
                }
                ++pos_;
            }
            out.append(text_.substr(run, pos_ - run));
            if (at_end()) {
                return fail_here("EOF while parsing a string");
            }
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c == '\\') {
                if (!escape(out)) {
                    return false;
                }
            } else if (c < 0x20) {
                return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
            } else if (!utf8_sequence(out)) {
                return false;
            }
        }
    }

    bool escape(std::string& out) {
        ++pos_;
        if (at_end()) {
            return fail_here("EOF while parsing a string");
        }
        const char c = peek();
        ++pos_;
        switch (c) {
            case '"': out.push_back('"'); return true;
            case '\\': out.push_back('\\'); return true;
            case '/': out.push_back('/'); return true;
            case 'b': out.push_back('\b'); return true;
            case 'f': out.push_back('\f'); return true;
            case 'n': out.push_back('\n'); return true;
            case 'r': out.push_back('\r'); return true;
            case 't': out.push_back('\t'); return true;
            case 'u': break;
            default: return fail_at(pos_ - 1, "invalid escape");
        }
        std::uint32_t unit = 0;
        if (!hex4(unit)) {
            return false;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return fail_at(pos_ - 1, "lone leading surrogate in hex escape");
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const bool escape_follows = pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u';
            if (!escape_follows) {
                return fail_at(pos_ - 1, "lone leading surrogate in hex escape");
            }
            pos_ += 2;
            std::uint32_t low = 0;
            if (!hex4(low)) {
                return false;
            }
            if (low < 0xDC00 || low > 0xDFFF) {
                return fail_at(pos_ - 1, "lone leading surrogate in hex escape");
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, unit);
        return true;
    }

    bool hex4(std::uint32_t& out) {
        for (int i = 0; i < 4; ++i) {
            if (at_end()) {
                return fail_here("EOF while parsing a string");
            }
            const int digit = hex_digit(peek());
            if (digit < 0) {
                return fail_here("invalid escape");
            }
            out = out * 16 + static_cast<std::uint32_t>(digit);
            ++pos_;
        }
        return true;
    }

    // One multi-byte UTF-8 character, checked for overlong forms, surrogates and range.
    bool utf8_sequence(std::string& out) {
        const std::size_t start = pos_;
        const auto lead = static_cast<unsigned char>(text_[start]);
        std::size_t length = 0;
        std::uint32_t code_point = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code_point = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code_point = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code_point = lead & 0x07u;
        } else {
            return fail_at(start, "invalid unicode code point");
        }
        for (std::size_t i = 1; i < length; ++i) {
            if (start + i >= text_.size()) {
                return fail_at(text_.size(), "EOF while parsing a string");
            }
            const auto next = static_cast<unsigned char>(text_[start + i]);
            if ((next & 0xC0) != 0x80) {
                return fail_at(start + i, "invalid unicode code point");
            }
            code_point = (code_point << 6) | (next & 0x3Fu);
        }
        const std::uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code_point < smallest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
            return fail_at(start + length - 1, "invalid unicode code point");
        }
        out.append(text_.substr(start, length));
        pos_ = start + length;
        return true;
    }

    bool digits_required() {
        if (at_end() || !is_digit(peek())) {
            return fail_here("invalid number");
        }
        while (!at_end() && is_digit(peek())) {
            ++pos_;
        }
        return true;
    }

    bool number(Node& out) {
        const std::size_t start = pos_;
        const bool negative = peek() == '-';
        pos_ += negative ? 1 : 0;
        if (!at_end() && peek() == '0') {
            ++pos_;
            if (!at_end() && is_digit(peek())) {
                return fail_here("invalid number");
            }
        } else if (!digits_required()) {
            return false;
        }
        bool integral = true;
        if (!at_end() && peek() == '.') {
            ++pos_;
            integral = false;
            if (!digits_required()) {
                return false;
            }
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            ++pos_;
            integral = false;
            if (!at_end() && (peek() == '+' || peek() == '-')) {
                ++pos_;
            }
            if (!digits_required()) {
                return false;
            }
        }
        const std::string_view lexeme = text_.substr(start, pos_ - start);
        if (integral && integer(out, lexeme, negative)) {
            return true;
        }
        out.kind = Kind::floating;
        // from_chars takes no leading '+', and a JSON number has none.
        const auto [end, ec] = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), out.floating);
        if (ec == std::errc::result_out_of_range) {
            if (exceeds_range(lexeme)) {
                return fail_at(pos_ - 1, "number out of range");
            }
            out.floating = negative ? -0.0 : 0.0;
        }
        return true;
    }

    // Integer text that fits its kind; false leaves it to the floating road ("-0" included).
    static bool integer(Node& out, std::string_view lexeme, bool negative) {
        const char* first = lexeme.data();
        const char* last = first + lexeme.size();
        if (!negative) {
            out.kind = Kind::unsigned_integer;
            return std::from_chars(first, last, out.unsigned_integer).ec == std::errc{};
        }
        out.kind = Kind::signed_integer;
        return std::from_chars(first, last, out.signed_integer).ec == std::errc{} && out.signed_integer != 0;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::optional<Error> error_;
};

}  // namespace

Result<Node> parse_tree(std::string_view text) { return Parser(text).run(); }

}  // namespace vokta::json::detail
