#include "core/api/client.hpp"

#include "core/api/session.hpp"

namespace vokta::core::api {

std::vector<std::string> default_signature_templates() {
    return {
        "/profiles/{profileId}/runtime-token",
        "/profiles/{profileId}/runtime-config",
        "/profiles/{profileId}/runtime-package",
        "/basemaps/upload-sessions",
        "/basemaps/{baseMapId}/download-url",
        "/basemaps/{baseMapId}/thumbnail-url",
        "/driver-packages/lookup",
        "/sharing/import",
        "/feedback/logs/upload-sessions",
        "/feedback/logs",
    };
}

ApiClient::ApiClient(std::unique_ptr<SecretStore> store, std::unique_ptr<HttpAgent> agent,
                     ApiClientState state)
    : store_(std::move(store)), agent_(std::move(agent)), state_(std::move(state)) {}

std::shared_ptr<ApiClient> ApiClient::create(ApiConfig config, std::unique_ptr<SecretStore> store,
                                             platform::RandomSource& random,
                                             std::optional<AgentSettings> agent_override) {
    StoredSecrets secrets = session::load_secrets(*store, random);
    config.base_url = checked_base_url(config.base_url);
    auto agent =
        std::make_unique<HttpAgent>(agent_override ? std::move(*agent_override) : agent_settings(config));
    ApiClientState state{
        .config = std::move(config),
        .install_id = std::move(secrets.install_id),
        .anonymous = std::move(secrets.anonymous),
        .user = std::move(secrets.user),
        .signature_templates = default_signature_templates(),
    };
    return std::shared_ptr<ApiClient>(
        new ApiClient(std::move(store), std::move(agent), std::move(state)));
}

std::shared_ptr<ApiClient> ApiClient::with_credential_store(ApiConfig config,
                                                            std::string_view service) {
    return create(std::move(config), std::make_unique<CredentialSecretStore>(std::string(service)));
}

namespace client {

std::string base_url(const ApiClient& client) {
    return client.with_state([](const ApiClientState& state) { return state.config.base_url; });
}

void clear_user_session(ApiClient& client) {
    client.secret_store().remove(session::kUserKey);
    client.with_state([](ApiClientState& state) { state.user.reset(); });
}

}  // namespace client
}  // namespace vokta::core::api
