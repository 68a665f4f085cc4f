#include "desktop/cursor_link/discovery.hpp"

#include <array>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "common/hex.hpp"
#include "common/json/decode.hpp"
#include "desktop/cursor_link/desktop_id.hpp"
#include "desktop/cursor_link/trust_store.hpp"

#include <nlohmann/json.hpp>

namespace vokta::cursor_link {

std::optional<DiscoveryRequest> parse_discovery_request(std::string_view text) {
    auto request = json::decode_text<DiscoveryRequest>(text);
    if (!request) {
        return std::nullopt;
    }
    return std::move(*request);
}

std::string discovery_proof(std::string_view secret, std::string_view desktop_id, std::uint16_t cursor_port,
                            std::uint16_t upload_port, std::string_view nonce) {
    std::string message;
    message.reserve(desktop_id.size() + nonce.size() + 16);
    message.append(desktop_id).append("|").append(std::to_string(cursor_port)).append("|");
    message.append(std::to_string(upload_port)).append("|").append(nonce);
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> mac{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac.data(), &length);
    return common::hex_encode(std::span<const std::uint8_t>(mac.data(), length));
}

void answer_discovery(CursorLink& link, std::string_view request_text, const LanAddress& from, LanSocket& socket) {
    const auto request = parse_discovery_request(request_text);
    if (!request || request->nonce.empty() || request->nonce.size() > kMaxNonceBytes) {
        return;
    }
    bool bridge_route_active = false;
    std::optional<std::uint16_t> cursor_port;
    std::optional<std::uint16_t> upload_port;
    {
        const auto fields = link.state().lock();
        bridge_route_active = fields->bridge_route_active;
        cursor_port = fields->cursor_port;
        upload_port = fields->upload_port;
    }
    if (bridge_route_active) {
        return;
    }
    const auto desktop_id = desktop_instance_id(link.files());
    if (!desktop_id || request->desktop_id != *desktop_id) {
        return;
    }
    const TrustStore trust = load_trust_store(link.files());
    if (!trust.device || !cursor_port || !upload_port) {
        return;
    }
    json::Value answer = json::map_object({
        {"cursorPort", *cursor_port},
        {"desktopId", *desktop_id},
        {"nonce", request->nonce},
        {"proof", discovery_proof(trust.device->secret, *desktop_id, *cursor_port, *upload_port, request->nonce)},
        {"uploadPort", *upload_port},
    });
    const std::string text = std::string(kDiscoveryAnswerPrefix) + json::to_string(answer);
    (void)socket.send_to(from, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace vokta::cursor_link
