#include "common/base64.hpp"

#include <algorithm>
#include <array>

#include "common/bytes.hpp"

namespace vokta::common {
namespace {

struct Alphabet {
    std::string_view symbols;               // the 64 symbols in value order
    std::array<std::int8_t, 256> values{};  // symbol byte -> value, -1 for any other byte

    constexpr explicit Alphabet(std::string_view all) : symbols(all) {
        values.fill(-1);
        for (std::size_t i = 0; i < all.size(); ++i) {
            values[static_cast<unsigned char>(all[i])] = static_cast<std::int8_t>(i);
        }
    }
};

constexpr Alphabet standard{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"};
constexpr Alphabet url_safe{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"};

std::string encode(std::span<const std::uint8_t> bytes, const Alphabet& alphabet, bool pad) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) text += alphabet.symbols[group >> shift & 0x3F];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) return text;
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    // One leftover byte takes two symbols, two take three.
    for (std::size_t k = 0; k <= rest; ++k) text += alphabet.symbols[group >> (18 - 6 * k) & 0x3F];
    if (pad) text.append(3 - rest, '=');
    return text;
}

// Decodes symbols alone (padding already taken off).
std::optional<std::vector<std::uint8_t>> decode_symbols(std::string_view text, const Alphabet& alphabet) {
    const std::size_t rest = text.size() % 4;
    if (rest == 1) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3 + (rest == 0 ? 0 : rest - 1));
    std::uint32_t group = 0;
    std::size_t in_group = 0;
    for (const char c : text) {
        const int value = alphabet.values[static_cast<unsigned char>(c)];
        if (value < 0) return std::nullopt;
        group = group << 6 | static_cast<std::uint32_t>(value);
        if (++in_group == 4) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 16));
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
            bytes.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            in_group = 0;
        }
    }
    if (in_group == 2) {
        if ((group & 0x0F) != 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(group >> 4));
    } else if (in_group == 3) {
        if ((group & 0x03) != 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(group >> 10));
        bytes.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    return bytes;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, standard, true); }

std::string base64_encode(std::string_view bytes) { return base64_encode(byte_span(bytes)); }

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    auto decoded = base64_decode_checked(text);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode_checked(std::string_view text) {
    const auto invalid = [](std::string_view what, std::size_t offset, char c) {
        return std::unexpected(std::string(what) + " symbol " + std::to_string(static_cast<unsigned char>(c)) +
                               ", offset " + std::to_string(offset) + ".");
    };
    // Symbols run up to the first '='; after it only padding may follow, and padding may only
    // take the third and fourth place of a group.
    const std::size_t symbols = std::min(text.find('='), text.size());
    for (std::size_t i = 0; i < symbols; ++i) {
        if (standard.values[static_cast<unsigned char>(text[i])] < 0) return invalid("Invalid", i, text[i]);
    }
    for (std::size_t i = symbols; i < text.size(); ++i) {
        if (text[i] != '=' || i % 4 < 2) return invalid("Invalid", symbols, '=');
    }
    const std::size_t rest = symbols % 4;
    if (rest == 1) return std::unexpected("Invalid input length: " + std::to_string(symbols));
    const std::size_t padding = text.size() - symbols;
    if (padding != (4 - rest) % 4) return std::unexpected(std::string("Invalid padding"));
    auto bytes = decode_symbols(text.substr(0, symbols), standard);
    if (!bytes) return invalid("Invalid last", symbols - 1, text[symbols - 1]);
    return std::move(*bytes);
}

std::string base64url_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, url_safe, false); }

std::string base64url_encode(std::string_view bytes) { return base64url_encode(byte_span(bytes)); }

std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text) {
    return decode_symbols(text, url_safe);
}

}  // namespace vokta::common
