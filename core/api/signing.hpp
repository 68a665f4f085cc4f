#pragma once
// Request signatures: an HMAC-SHA256 over a seven-line canonical text, keyed with the session's
// signing secret, by which the service tells that a request comes from the session's holder and
// was neither altered nor replayed.
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/random.hpp"

namespace vokta::core::api {

// Borrowed views of what one signature covers.
struct SigningInput {
    std::string_view method;
    std::string_view path;   // the base path followed by the endpoint path, query included
    std::string_view query;  // always empty as the client signs
    std::string_view body;
    std::string_view timestamp;
    std::string_view nonce;
    std::string_view client_info;  // the header value exactly as sent
};

struct RequestSignature {
    std::string timestamp;
    std::string nonce;
    std::string body_sha256;
    std::string signature;
};

namespace signing {

// 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

// HMAC-SHA256 of `message` under `key`, as 64 lower-case hex digits.
std::string hmac_sha256_hex(std::string_view key, std::string_view message);

// The seven lines joined by "\n", without a final one.
std::string canonical_string(const SigningInput& input);

// `signing_secret` is used as the key byte for byte.
RequestSignature sign_request(std::string_view signing_secret, const SigningInput& input);

// "<unix ms>-<12 hex>-<12 hex>": the wall clock's milliseconds and the first 12 hex digits of two
// fresh version-4 UUIDs.
std::string make_nonce(platform::RandomSource& random = platform::system_random(),
                       const platform::WallClock& clock = platform::system_wall_clock());

// Whole seconds since 1970 as decimal text; 0 before that.
std::string unix_seconds_text(const platform::WallClock& clock = platform::system_wall_clock());

}  // namespace signing
}  // namespace vokta::core::api
