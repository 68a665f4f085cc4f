#pragma once
// SHA-256 of bytes in one go, as 64 lower-case hexadecimal characters.
#include <string>
#include <string_view>

namespace vokta::common {

std::string sha256_hex(std::string_view bytes);

}  // namespace vokta::common
