#include "core/api/http_agent.hpp"

#include <curl/curl.h>

#include <mutex>
#include <utility>

#include "core/api/url_parts.hpp"

namespace vokta::core::api {
namespace {

void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void configure(CURL* handle, const AgentSettings& settings) {
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.request_timeout.count()));
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, settings.max_redirects);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_USERAGENT, settings.user_agent.c_str());
    // An empty proxy turns proxies off, the *_proxy environment variables included.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // The handle keeps the connection of its last request alive for the next lease.
    curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, 1L);
}

}  // namespace

AgentSettings agent_settings(const ApiConfig& config) {
    AgentSettings settings;
    settings.user_agent = user_agent(config);
    return settings;
}

std::string url_origin(std::string_view url) {
    const auto parts = parse_url(url);
    if (!parts) {
        return {};
    }
    return parts->scheme + "://" + parts->host + ":" + parts->port;
}

HttpAgent::Lease::Lease(HttpAgent* agent, std::string origin, void* handle)
    : agent_(agent), origin_(std::move(origin)), handle_(handle) {}

HttpAgent::Lease::Lease(Lease&& other) noexcept
    : agent_(other.agent_), origin_(std::move(other.origin_)), handle_(std::exchange(other.handle_, nullptr)) {}

HttpAgent::Lease::~Lease() {
    if (handle_ != nullptr) {
        agent_->give_back(origin_, handle_);
    }
}

HttpAgent::HttpAgent(AgentSettings settings) : settings_(std::move(settings)) { global_init_once(); }

HttpAgent::~HttpAgent() {
    for (auto& [origin, handles] : idle_) {
        for (void* handle : handles) {
            curl_easy_cleanup(handle);
        }
    }
}

HttpAgent::Lease HttpAgent::lease(std::string_view url) {
    std::string origin = url_origin(url);
    CURL* handle = nullptr;
    if (!origin.empty()) {
        const std::lock_guard lock(pool_mutex_);
        if (const auto found = idle_.find(origin); found != idle_.end() && !found->second.empty()) {
            handle = found->second.back();
            found->second.pop_back();
            --idle_count_;
            if (found->second.empty()) {
                idle_.erase(found);
            }
        }
    }
    if (handle != nullptr) {
        // Keeps the live connection, the DNS cache and the TLS sessions; drops the options.
        curl_easy_reset(handle);
    } else {
        handle = curl_easy_init();
    }
    if (handle != nullptr) {
        configure(handle, settings_);
    }
    return Lease(this, std::move(origin), handle);
}

std::size_t HttpAgent::idle_handles() const {
    const std::lock_guard lock(pool_mutex_);
    return idle_count_;
}

void HttpAgent::give_back(const std::string& origin, void* handle) {
    if (!origin.empty()) {
        const std::lock_guard lock(pool_mutex_);
        if (idle_count_ < settings_.max_idle_total) {
            auto& handles = idle_[origin];
            if (handles.size() < settings_.max_idle_per_host) {
                handles.push_back(handle);
                ++idle_count_;
                return;
            }
        }
    }
    curl_easy_cleanup(handle);
}

}  // namespace vokta::core::api
