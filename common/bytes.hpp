#pragma once
// Byte views over text: encoders take bytes, and callers often hold them in a std::string.
#include <cstdint>
#include <span>
#include <string_view>

namespace vokta::common {

inline std::span<const std::uint8_t> byte_span(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace vokta::common
