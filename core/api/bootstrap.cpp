#include "core/api/bootstrap.hpp"

#include <algorithm>

#include "core/api/client_info.hpp"
#include "core/api/decode_json.hpp"
#include "core/api/request.hpp"

namespace vokta::core::api::client {

std::vector<std::string> merged_signature_templates(const std::vector<std::string>& additions) {
    std::vector<std::string> merged = default_signature_templates();
    for (const std::string& addition : additions) {
        if (std::find(merged.begin(), merged.end(), addition) == merged.end()) {
            merged.push_back(addition);
        }
    }
    return merged;
}

ApiResult<Bootstrap> bootstrap(ApiClient& client, std::string_view language) {
    const std::string body = client.with_state(
        [&](const ApiClientState& state) { return client_info(state, language).to_json(); });
    auto answer = send_request(client, "POST", "/bootstrap", body, AuthMode::None, nullptr, false, language);
    if (!answer) {
        return std::unexpected(std::move(answer.error()));
    }
    auto decoded = decode_json<Bootstrap>(*answer);
    if (!decoded) {
        return decoded;
    }
    if (const auto& additions = decoded->security.request_signature_required_for; !additions.empty()) {
        std::vector<std::string> templates = merged_signature_templates(additions);
        client.with_state([&](ApiClientState& state) { state.signature_templates = std::move(templates); });
    }
    return decoded;
}

}  // namespace vokta::core::api::client
