#pragma once
// The answer to a phone that looks for the desktop it paired with: "VTHERE/1 " and the current
// ports with a proof, keyed by the pairing secret, that this desktop shares that phone's secret.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json/record.hpp"
#include "desktop/cursor_link/cursor_link.hpp"

namespace vokta::cursor_link {

inline constexpr std::string_view kDiscoveryAnswerPrefix = "VTHERE/1 ";
inline constexpr std::size_t kMaxNonceBytes = 256;

struct DiscoveryRequest {
    std::string desktop_id;
    std::string nonce;
};

// The request after its prefix: an object or a [desktopId, nonce] array, with nothing but
// white space after it; none when it is not one.
std::optional<DiscoveryRequest> parse_discovery_request(std::string_view text);

// HMAC-SHA256 keyed by the secret over "id|cursorPort|uploadPort|nonce", in lowercase hex.
std::string discovery_proof(std::string_view secret, std::string_view desktop_id, std::uint16_t cursor_port,
                            std::uint16_t upload_port, std::string_view nonce);

// Answers the request, or stays silent when it is malformed, names another desktop, or there is
// nothing to prove (no id, no trusted phone, a port missing, the bridge route selected).
void answer_discovery(CursorLink& link, std::string_view request, const LanAddress& from, LanSocket& socket);

}  // namespace vokta::cursor_link

template <>
struct vokta::json::Record<vokta::cursor_link::DiscoveryRequest> {
    using T = vokta::cursor_link::DiscoveryRequest;
    static constexpr std::string_view name = "DiscoveryRequest";
    static constexpr auto fields = std::tuple{
        field("desktopId", &T::desktop_id),
        field("nonce", &T::nonce),
    };
};
