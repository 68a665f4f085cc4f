#pragma once
// USB string descriptors: bLength, the type 3, then UTF-16LE code units.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vokta_pal {

// The text of a string descriptor as UTF-8 (unpaired surrogates become U+FFFD); none when the
// bytes are not a string descriptor.
std::optional<std::string> decode_string_descriptor(std::span<const std::uint8_t> bytes);

// The language ids of descriptor 0, in order.
std::vector<std::uint16_t> decode_language_ids(std::span<const std::uint8_t> bytes);

}  // namespace vokta_pal
