#include "desktop/usb/hid_stream/stream_access.hpp"

#include <algorithm>
#include <array>

#include <boost/asio/ip/address.hpp>
#include <openssl/crypto.h>

#include "common/hex.hpp"

namespace vokta::hid_stream {

platform::Result<std::string> make_stream_token(platform::RandomSource& random) {
    std::array<std::uint8_t, 16> bytes{};
    if (auto filled = random.fill(bytes); !filled) return std::unexpected(filled.error());
    return common::hex_encode(bytes);
}

bool token_matches(std::span<const std::uint8_t> presented, std::string_view token) {
    // The token's length is no secret; its bytes are.
    if (presented.size() != token.size() || token.empty()) return false;
    return CRYPTO_memcmp(presented.data(), token.data(), token.size()) == 0;
}

bool served_peer(std::string_view address) {
    boost::system::error_code error;
    const auto parsed = boost::asio::ip::make_address(std::string(address), error);
    if (error) return false;
    return parsed == boost::asio::ip::address(boost::asio::ip::address_v4::loopback()) ||
           parsed == boost::asio::ip::address(boost::asio::ip::address_v6::loopback());
}

bool origin_allowed(std::optional<std::string_view> origin, std::span<const std::string> allowed) {
    if (!origin) return true;
    return std::ranges::find(allowed, *origin) != allowed.end();
}

}  // namespace vokta::hid_stream
