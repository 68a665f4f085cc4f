#pragma once
// Byte helpers shared by the app-link tests: frames written out as hex, streams glued from
// pieces, and the digest a blob sender would announce.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>

#include "common/hex.hpp"
#include "desktop/bridge/app_link/app_link_message.hpp"

namespace vokta::app_link::test_support {

using Bytes = std::vector<std::uint8_t>;

// "a5 5a 7f" and the like; spaces are only for the reader.
inline Bytes hex(std::string_view text) {
    std::string digits;
    for (const char ch : text) {
        if (ch != ' ') digits.push_back(ch);
    }
    auto bytes = common::hex_decode(digits);
    if (!bytes) throw std::invalid_argument("bad hex in a test");
    return *bytes;
}

inline Bytes concat(std::initializer_list<Bytes> pieces) {
    Bytes out;
    for (const Bytes& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

inline Bytes counting_bytes(std::size_t count, std::uint8_t first = 0) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}

inline BlobDigest sha256(std::span<const std::uint8_t> data) {
    BlobDigest digest{};
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

}  // namespace vokta::app_link::test_support
