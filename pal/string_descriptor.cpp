#include "pal/string_descriptor.hpp"

#include <algorithm>

#include "common/utf8.hpp"

namespace vokta_pal {
namespace {

constexpr std::uint8_t kStringDescriptorType = 3;

// The code-unit bytes the descriptor claims and the transfer actually delivered.
std::optional<std::span<const std::uint8_t>> payload(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2 || bytes[1] != kStringDescriptorType || bytes[0] < 2) return std::nullopt;
    const std::size_t end = std::min<std::size_t>(bytes[0], bytes.size());
    return bytes.subspan(2, end - 2);
}

}  // namespace

std::optional<std::string> decode_string_descriptor(std::span<const std::uint8_t> bytes) {
    const auto units = payload(bytes);
    if (!units) return std::nullopt;
    std::string out;
    const std::size_t count = units->size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t unit = static_cast<char32_t>((*units)[2 * i] | ((*units)[2 * i + 1] << 8));
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
            const char32_t next = static_cast<char32_t>((*units)[2 * i + 2] | ((*units)[2 * i + 3] << 8));
            if (next >= 0xDC00 && next <= 0xDFFF) {
                vokta::common::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        // A lone surrogate is not a scalar value; append_utf8 turns it into U+FFFD.
        vokta::common::append_utf8(out, unit);
    }
    return out;
}

std::vector<std::uint16_t> decode_language_ids(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint16_t> out;
    const auto units = payload(bytes);
    if (!units) return out;
    for (std::size_t i = 0; i + 1 < units->size(); i += 2) {
        out.push_back(static_cast<std::uint16_t>((*units)[i] | ((*units)[i + 1] << 8)));
    }
    return out;
}

}  // namespace vokta_pal
