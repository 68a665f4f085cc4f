#include "testing/phone_app/discovery.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/hex.hpp"
#include "common/json/value.hpp"

namespace vokta::testing::phone_app {

namespace {

// cursorPort, desktopId, nonce, proof and uploadPort, nothing else.
constexpr std::size_t answer_member_count = 5;

bool lower_hex(std::string_view text) {
    for (const char ch : text) {
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    }
    return true;
}

std::optional<std::uint16_t> port_member(const json::Value& object, std::string_view name) {
    const auto it = object.find(std::string(name));
    if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
    const auto value = it->get<std::uint64_t>();
    if (value > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::string text_member(const json::Value& object, std::string_view name, bool& ok) {
    const auto it = object.find(std::string(name));
    if (it == object.end() || !it->is_string()) {
        ok = false;
        return {};
    }
    return it->get<std::string>();
}

}  // namespace

std::string discovery_request_text(std::string_view desktop_id, std::string_view nonce) {
    const auto request = json::map_object({{"desktopId", std::string(desktop_id)}, {"nonce", std::string(nonce)}});
    return std::string(discovery_request_prefix) + json::to_string(request);
}

std::string discovery_proof(std::string_view secret, std::string_view desktop_id, std::uint16_t cursor_port,
                            std::uint16_t upload_port, std::string_view nonce) {
    std::string message(desktop_id);
    message += '|' + std::to_string(cursor_port) + '|' + std::to_string(upload_port) + '|';
    message += nonce;
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(), &length);
    return common::hex_encode(std::span<const std::uint8_t>(digest.data(), length));
}

std::optional<DiscoveryAnswer> read_discovery_answer(std::string_view datagram,
                                                     const std::optional<DiscoveryExpectation>& expected) {
    if (!datagram.starts_with(discovery_answer_prefix)) return std::nullopt;
    DiscoveryAnswer answer;
    const auto body = datagram.substr(discovery_answer_prefix.size());
    const auto parsed = json::parse(body);
    if (!parsed || !parsed->is_object()) return answer;
    const json::Value& object = *parsed;

    bool ok = object.size() == answer_member_count && is_canonical_json(body);
    const auto cursor_port = port_member(object, "cursorPort");
    const auto upload_port = port_member(object, "uploadPort");
    ok = ok && cursor_port && upload_port;
    answer.cursor_port = cursor_port.value_or(0);
    answer.upload_port = upload_port.value_or(0);
    answer.desktop_id = text_member(object, "desktopId", ok);
    answer.nonce = text_member(object, "nonce", ok);
    answer.proof = text_member(object, "proof", ok);
    answer.well_formed = ok && answer.proof.size() == 64 && lower_hex(answer.proof);

    if (answer.well_formed && expected) {
        answer.proof_valid = answer.desktop_id == expected->desktop_id && answer.nonce == expected->nonce &&
                             answer.proof == discovery_proof(expected->secret, expected->desktop_id, answer.cursor_port,
                                                             answer.upload_port, expected->nonce);
    }
    return answer;
}

}  // namespace vokta::testing::phone_app
