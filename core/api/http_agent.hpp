#pragma once
// The cloud client's HTTPS agent: libcurl handles carrying the client's transfer settings, and
// a pool of idle handles (each keeps its one live connection) so kept-alive connections are
// reused. Safe to use from several threads; each request leases a handle of its own.
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/config.hpp"

namespace vokta::core::api {

struct AgentSettings {
    std::chrono::milliseconds connect_timeout{30'000};
    // The whole request: name lookup, connection, TLS, redirects, sending and the entire body.
    std::chrono::milliseconds request_timeout{15'000};
    // Bulk transfers (presigned uploads and downloads, bundles) have no whole-request limit:
    // they fail only when no byte moves either way for this long.
    std::chrono::milliseconds stall_limit{30'000};
    long max_redirects = 5;
    std::string user_agent;
    std::size_t max_idle_total = 100;
    std::size_t max_idle_per_host = 1;
};

// The settings of the client built from `config`: the user agent carries its app version.
AgentSettings agent_settings(const ApiConfig& config);

class HttpAgent {
public:
    // A handle lent for one request; it goes back to the agent's pool when the lease ends.
    // The agent must outlive its leases.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        // The CURL easy handle, set up with the agent's settings: timeouts, redirects, user
        // agent, "accept-encoding: gzip" with decoding, no proxy, peer and host verification
        // against the system's public roots. Null when libcurl could not make one.
        [[nodiscard]] void* native() const { return handle_; }

    private:
        friend class HttpAgent;
        Lease(HttpAgent* agent, std::string origin, void* handle);

        HttpAgent* agent_;
        std::string origin_;
        void* handle_;
    };

    explicit HttpAgent(AgentSettings settings);
    ~HttpAgent();
    HttpAgent(const HttpAgent&) = delete;
    HttpAgent& operator=(const HttpAgent&) = delete;

    // A handle for a request to `url`, reusing an idle one of the same origin when there is one.
    Lease lease(std::string_view url);

    [[nodiscard]] const AgentSettings& settings() const { return settings_; }
    [[nodiscard]] std::size_t idle_handles() const;

private:
    void give_back(const std::string& origin, void* handle);

    AgentSettings settings_;
    // Guards the idle pool only; libcurl is never called with it held. A leaf lock.
    mutable std::mutex pool_mutex_;
    std::map<std::string, std::vector<void*>, std::less<>> idle_;
    std::size_t idle_count_ = 0;
};

// "scheme://host:port" in lower case, the key under which idle handles are kept; empty for a
// URL that cannot be parsed (its handle is never kept).
std::string url_origin(std::string_view url);

}  // namespace vokta::core::api
