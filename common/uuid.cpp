#include "common/uuid.hpp"

#include <algorithm>

#include "common/hex.hpp"

namespace vokta::common {
namespace {

// Where the hyphens sit in the text form.
constexpr std::array<std::size_t, 4> hyphens = {8, 13, 18, 23};
constexpr std::size_t text_length = 36;

constexpr std::size_t version_byte = 6;
constexpr std::size_t variant_byte = 8;

}  // namespace

UuidBytes as_uuid_v4(UuidBytes random) {
    random[version_byte] = static_cast<std::uint8_t>((random[version_byte] & 0x0F) | 0x40);
    random[variant_byte] = static_cast<std::uint8_t>((random[variant_byte] & 0x3F) | 0x80);
    return random;
}

std::string format_uuid(const UuidBytes& bytes) {
    std::string text = hex_encode(bytes);
    for (const std::size_t at : hyphens) text.insert(at, 1, '-');
    return text;
}

std::optional<UuidBytes> parse_uuid(std::string_view text) {
    if (text.size() != text_length) return std::nullopt;
    std::string digits;
    digits.reserve(text_length - hyphens.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen_here = std::ranges::find(hyphens, i) != hyphens.end();
        if (hyphen_here != (text[i] == '-')) return std::nullopt;
        if (!hyphen_here) digits += text[i];
    }
    const auto decoded = hex_decode(digits);
    if (!decoded) return std::nullopt;
    UuidBytes bytes{};
    std::ranges::copy(*decoded, bytes.begin());
    return bytes;
}

bool is_uuid_v4(std::string_view text) {
    const auto bytes = parse_uuid(text);
    return bytes && ((*bytes)[version_byte] >> 4) == 4 && ((*bytes)[variant_byte] >> 6) == 0b10;
}

}  // namespace vokta::common
