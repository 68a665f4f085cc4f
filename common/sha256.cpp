#include "common/sha256.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdint>

#include "common/hex.hpp"

namespace vokta::common {

std::string sha256_hex(std::string_view bytes) {
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return hex_encode(std::span<const std::uint8_t>(digest.data(), length));
}

}  // namespace vokta::common
