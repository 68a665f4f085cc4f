#pragma once
// ApiClient: the one cloud client of the process, shared by every worker that calls the
// service. It owns the HTTPS agent and the secret store; its mutable state sits behind one
// mutex that is held only to copy values out or to put new ones in, never during an HTTP
// exchange or a secret-store call.
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/api/config.hpp"
#include "core/api/http_agent.hpp"
#include "core/api/secret.hpp"
#include "core/api/secret_store.hpp"
#include "platform/random.hpp"

namespace vokta::core::api {

// An anonymous-session creation in flight, which overlapping ensure_session calls join.
struct AnonymousCreation;

struct ApiClientState {
    ApiConfig config;  // as given at construction; never changed
    std::string install_id;
    std::optional<Secret> anonymous;
    std::optional<Secret> user;
    // Path templates whose requests are signed; "{name}" stands for any one segment.
    std::vector<std::string> signature_templates;
    std::shared_ptr<AnonymousCreation> anonymous_creation{};
    // The last request got no answer: the next unanswered ones are not warned about again.
    bool unreachable = false;
};

// The templates a new client starts with.
std::vector<std::string> default_signature_templates();

class ApiClient {
public:
    // Loads the stored secrets (making and storing an install id when there is none), builds
    // the agent and fills the default templates. Never fails: the store absorbs its failures.
    // `agent` replaces the agent settings the configuration gives (tests shorten time-outs).
    static std::shared_ptr<ApiClient> create(ApiConfig config, std::unique_ptr<SecretStore> store,
                                             platform::RandomSource& random = platform::system_random(),
                                             std::optional<AgentSettings> agent = std::nullopt);

    // When a client made to read its secrets later begins that read: at once, or at the first
    // start_reading_secrets (the desktop starts it once its window shows, so that a keyring's
    // unlock prompt comes over the window instead of before it).
    enum class SecretsRead { at_once, when_started };

    // The same, with the secrets read on a one-shot thread of their own: the client is there at
    // once and every use of its state waits until they are read, so that a locked keyring, which
    // can take minutes to answer, keeps no window waiting.
    static std::shared_ptr<ApiClient> create_reading_secrets_later(
        ApiConfig config, std::unique_ptr<SecretStore> store,
        platform::RandomSource& random = platform::system_random(), std::optional<AgentSettings> agent = std::nullopt,
        SecretsRead start = SecretsRead::at_once);

    // The application's client: secrets in the OS credential store under `service`, read later.
    static std::shared_ptr<ApiClient> with_credential_store(ApiConfig config, std::string_view service,
                                                            SecretsRead start = SecretsRead::at_once);

    // Begins the read of a client made with SecretsRead::when_started; no effect on any other
    // client or when called again.
    static void start_reading_secrets(const std::shared_ptr<ApiClient>& client);

    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    [[nodiscard]] HttpAgent& agent() const { return *agent_; }
    [[nodiscard]] SecretStore& secret_store() const { return *store_; }

    // Runs `access` on the state with the mutex held. It may only copy values out or replace
    // them: no store call, no exchange, no other lock.
    // Waits for the stored secrets first, when they are still being read.
    template <class Access>
    decltype(auto) with_state(Access&& access) const {
        secrets_read_.wait();
        const std::lock_guard lock(mutex_);
        return std::forward<Access>(access)(std::as_const(state_));
    }
    template <class Access>
    decltype(auto) with_state(Access&& access) {
        secrets_read_.wait();
        const std::lock_guard lock(mutex_);
        return std::forward<Access>(access)(state_);
    }

private:
    ApiClient(std::unique_ptr<SecretStore> store, std::unique_ptr<HttpAgent> agent, ApiClientState state,
              std::shared_future<void> secrets_read);

    std::unique_ptr<SecretStore> store_;
    std::unique_ptr<HttpAgent> agent_;
    // Guards state_. Never nested with another lock (the store's fallback lock and the agent's
    // pool lock are only taken with this one released).
    mutable std::mutex mutex_;
    ApiClientState state_;
    // Ready once the stored secrets are in state_ (at once for a client made by create).
    std::shared_future<void> secrets_read_;
    // The read not begun yet: its promise and random source, taken by start_reading_secrets.
    struct PendingRead {
        std::promise<void> done;
        platform::RandomSource* random;
    };
    std::mutex pending_mutex_;
    std::unique_ptr<PendingRead> pending_read_;
};

namespace client {

// A copy of the configuration's base URL.
std::string base_url(const ApiClient& client);

// Forgets the signed-in user on this computer: the stored "user" entry first, then the
// in-memory session. The anonymous session stays.
void clear_user_session(ApiClient& client);

}  // namespace client
}  // namespace vokta::core::api
