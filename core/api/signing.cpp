#include "core/api/signing.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "common/hex.hpp"
#include "common/sha256.hpp"
#include "common/uuid.hpp"

namespace vokta::core::api::signing {
namespace {

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// The first 12 hex digits of a version-4 UUID drawn from `random`. The random source is treated
// as unfailing; a failed draw leaves zero bytes, which only weakens that one nonce.
std::string uuid_prefix(platform::RandomSource& random) {
    common::UuidBytes bytes{};
    (void)random.fill(bytes);
    const auto uuid = common::as_uuid_v4(bytes);
    return common::hex_encode(uuid).substr(0, 12);
}

}  // namespace

std::string sha256_hex(std::string_view bytes) { return common::sha256_hex(bytes); }

std::string hmac_sha256_hex(std::string_view key, std::string_view message) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int length = 0;
    // OpenSSL wants a non-null key pointer even for an empty key.
    static constexpr unsigned char kEmpty = 0;
    HMAC(EVP_sha256(), key.empty() ? &kEmpty : bytes_of(key), static_cast<int>(key.size()), bytes_of(message),
         message.size(), mac.data(), &length);
    return common::hex_encode(std::span<const std::uint8_t>(mac.data(), length));
}

std::string canonical_string(const SigningInput& input) {
    std::string method(input.method);
    for (char& c : method) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    std::string text;
    text += method;
    text += '\n';
    text += input.path;
    text += '\n';
    text += input.query;
    text += '\n';
    text += sha256_hex(input.body);
    text += '\n';
    text += input.timestamp;
    text += '\n';
    text += input.nonce;
    text += '\n';
    text += sha256_hex(input.client_info);
    return text;
}

RequestSignature sign_request(std::string_view signing_secret, const SigningInput& input) {
    return RequestSignature{
        .timestamp = std::string(input.timestamp),
        .nonce = std::string(input.nonce),
        .body_sha256 = sha256_hex(input.body),
        .signature = hmac_sha256_hex(signing_secret, canonical_string(input)),
    };
}

std::string make_nonce(platform::RandomSource& random, const platform::WallClock& clock) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    std::string first = uuid_prefix(random);
    std::string second = uuid_prefix(random);
    return std::to_string(millis < 0 ? 0 : millis) + "-" + first + "-" + second;
}

std::string unix_seconds_text(const platform::WallClock& clock) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
    return std::to_string(seconds < 0 ? 0 : seconds);
}

}  // namespace vokta::core::api::signing
