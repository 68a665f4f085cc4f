#include "core/api/client.hpp"

#include <thread>

#include "core/api/session.hpp"
#include "platform/thread_name.hpp"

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

ApiClient::ApiClient(std::unique_ptr<SecretStore> store, std::unique_ptr<HttpAgent> agent, ApiClientState state,
                     std::shared_future<void> secrets_read)
    : store_(std::move(store)),
      agent_(std::move(agent)),
      state_(std::move(state)),
      secrets_read_(std::move(secrets_read)) {}

namespace {

ApiClientState state_without_secrets(ApiConfig config) {
    config.base_url = checked_base_url(config.base_url);
    ApiClientState state;
    state.config = std::move(config);
    state.signature_templates = default_signature_templates();
    return state;
}

void fill_secrets(ApiClientState& state, StoredSecrets secrets) {
    state.install_id = std::move(secrets.install_id);
    state.anonymous = std::move(secrets.anonymous);
    state.user = std::move(secrets.user);
}

std::unique_ptr<HttpAgent> make_agent(const ApiConfig& config, std::optional<AgentSettings> agent_override) {
    return std::make_unique<HttpAgent>(agent_override ? std::move(*agent_override) : agent_settings(config));
}

}  // namespace

std::shared_ptr<ApiClient> ApiClient::create(ApiConfig config, std::unique_ptr<SecretStore> store,
                                             platform::RandomSource& random,
                                             std::optional<AgentSettings> agent_override) {
    ApiClientState state = state_without_secrets(std::move(config));
    fill_secrets(state, session::load_secrets(*store, random));
    auto agent = make_agent(state.config, std::move(agent_override));
    std::promise<void> read;
    read.set_value();
    return std::shared_ptr<ApiClient>(
        new ApiClient(std::move(store), std::move(agent), std::move(state), read.get_future().share()));
}

std::shared_ptr<ApiClient> ApiClient::create_reading_secrets_later(ApiConfig config, std::unique_ptr<SecretStore> store,
                                                                   platform::RandomSource& random,
                                                                   std::optional<AgentSettings> agent_override,
                                                                   SecretsRead start) {
    ApiClientState state = state_without_secrets(std::move(config));
    auto agent = make_agent(state.config, std::move(agent_override));
    auto pending = std::make_unique<PendingRead>(PendingRead{std::promise<void>(), &random});
    std::shared_future<void> read = pending->done.get_future().share();
    std::shared_ptr<ApiClient> client(
        new ApiClient(std::move(store), std::move(agent), std::move(state), std::move(read)));
    client->pending_read_ = std::move(pending);
    if (start == SecretsRead::at_once) {
        start_reading_secrets(client);
    }
    return client;
}

void ApiClient::start_reading_secrets(const std::shared_ptr<ApiClient>& client) {
    std::unique_ptr<PendingRead> pending;
    {
        const std::lock_guard lock(client->pending_mutex_);
        pending = std::move(client->pending_read_);
    }
    if (!pending) {
        return;
    }
    // One-shot: it holds the client until the secrets are in, then ends.
    std::thread([client, pending = std::move(pending)] {
        platform::set_current_thread_name("vokta-secrets");
        StoredSecrets secrets = session::load_secrets(*client->store_, *pending->random);
        {
            const std::lock_guard lock(client->mutex_);
            fill_secrets(client->state_, std::move(secrets));
        }
        pending->done.set_value();
    }).detach();
}

std::shared_ptr<ApiClient> ApiClient::with_credential_store(ApiConfig config, std::string_view service,
                                                            SecretsRead start) {
    return create_reading_secrets_later(std::move(config),
                                        std::make_unique<CredentialSecretStore>(std::string(service)),
                                        platform::system_random(), std::nullopt, start);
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
