#pragma once
// Re-finding a paired desktop: the phone's "VTDISCOVER/1" request and its own check of the
// desktop's "VTHERE/1" answer, the proof included, so a desktop that answers with a wrong proof,
// a stale nonce or a loose JSON form is caught by the phone instead of being believed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "testing/phone_app/phone_messages.hpp"

namespace vokta::testing::phone_app {

inline constexpr std::string_view discovery_request_prefix = "VTDISCOVER/1 ";
inline constexpr std::string_view discovery_answer_prefix = "VTHERE/1 ";

std::string discovery_request_text(std::string_view desktop_id, std::string_view nonce);

// HMAC-SHA256 keyed by the pairing secret over "desktopId|cursorPort|uploadPort|nonce", in 64
// lowercase hexadecimal digits.
std::string discovery_proof(std::string_view secret, std::string_view desktop_id, std::uint16_t cursor_port,
                            std::uint16_t upload_port, std::string_view nonce);

// What the phone expects of the answer to the request it sent.
struct DiscoveryExpectation {
    std::string secret;
    std::string desktop_id;
    std::string nonce;
};

// None when the datagram does not begin with "VTHERE/1 " (it is some other message).
std::optional<DiscoveryAnswer> read_discovery_answer(std::string_view datagram,
                                                     const std::optional<DiscoveryExpectation>& expected);

}  // namespace vokta::testing::phone_app
