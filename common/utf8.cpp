#include "common/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace vokta::common {
namespace {

// The range of the second byte for each lead byte; later bytes are always 0x80..0xBF.
// These ranges are what exclude overlong forms (E0, F0), surrogates (ED) and values past
// U+10FFFF (F4).
struct LeadRule {
    std::size_t length;
    std::uint8_t second_low;
    std::uint8_t second_high;
};

constexpr LeadRule rule_for(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};  // never starts a sequence
}

constexpr bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

Utf8Char decode_utf8_char(std::string_view text, std::size_t pos) {
    const auto byte_at = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte_at(pos);
    if (lead < 0x80) return {lead, 1, true};
    const LeadRule rule = rule_for(lead);
    if (rule.length == 0) return {};

    // The lead's payload bits: 5 for a two-byte form, 4 for three, 3 for four.
    char32_t code_point = lead & (0x7Fu >> rule.length);
    std::size_t taken = 1;
    for (; taken < rule.length; ++taken) {
        if (pos + taken >= text.size()) return {replacement_character, taken, false};
        const std::uint8_t next = byte_at(pos + taken);
        const std::uint8_t low = taken == 1 ? rule.second_low : std::uint8_t{0x80};
        const std::uint8_t high = taken == 1 ? rule.second_high : std::uint8_t{0xBF};
        if (next < low || next > high) return {replacement_character, taken, false};
        code_point = code_point << 6 | (next & 0x3Fu);
    }
    return {code_point, taken, true};
}

bool is_valid_utf8(std::string_view text) {
    // Eight ASCII bytes at a time: whole files (journals, logs) are checked, and they are
    // mostly ASCII.
    constexpr std::uint64_t high_bits = 0x8080808080808080u;
    for (std::size_t pos = 0; pos < text.size();) {
        if (text.size() - pos >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + pos, sizeof word);
            if ((word & high_bits) == 0) {
                pos += 8;
                continue;
            }
        }
        const Utf8Char c = decode_utf8_char(text, pos);
        if (!c.valid) return false;
        pos += c.length;
    }
    return true;
}

std::size_t unfinished_utf8_suffix(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<std::uint8_t>(text[text.size() - back]);
        if (byte < 0x80) return 0;
        if (byte >= 0xC0) return rule_for(byte).length > back ? back : 0;
    }
    return 0;
}

std::string decode_utf8_lossy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    decode_utf8_lossy_into(text, out);
    return out;
}

void decode_utf8_lossy_into(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char c = decode_utf8_char(text, pos);
        if (c.valid) {
            out.append(text.substr(pos, c.length));
        } else {
            append_utf8(out, replacement_character);
        }
        pos += c.length;
    }
}

void append_utf8(std::string& out, char32_t code_point) {
    if (code_point > 0x10FFFF || is_surrogate(code_point)) code_point = replacement_character;
    const auto put = [&](char32_t bits) { out += static_cast<char>(static_cast<std::uint8_t>(bits)); };
    if (code_point < 0x80) {
        put(code_point);
    } else if (code_point < 0x800) {
        put(0xC0 | code_point >> 6);
        put(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        put(0xE0 | code_point >> 12);
        put(0x80 | (code_point >> 6 & 0x3F));
        put(0x80 | (code_point & 0x3F));
    } else {
        put(0xF0 | code_point >> 18);
        put(0x80 | (code_point >> 12 & 0x3F));
        put(0x80 | (code_point >> 6 & 0x3F));
        put(0x80 | (code_point & 0x3F));
    }
}

}  // namespace vokta::common
