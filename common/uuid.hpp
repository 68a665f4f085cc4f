#pragma once
// UUIDs in their lower-case 8-4-4-4-12 text form; platform/uuid.hpp draws random ones.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vokta::common {

using UuidBytes = std::array<std::uint8_t, 16>;

// The random bytes with the version nibble 4 and the variant bits 10 set over them.
UuidBytes as_uuid_v4(UuidBytes random);

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case.
std::string format_uuid(const UuidBytes& bytes);

// Reads the hyphenated form with hex digits of either case; any version or variant.
std::optional<UuidBytes> parse_uuid(std::string_view text);

// Whether the text is a well-formed UUID of version 4 and the RFC 4122 variant.
bool is_uuid_v4(std::string_view text);

}  // namespace vokta::common
