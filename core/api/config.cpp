#include "core/api/config.hpp"

#include <charconv>
#include <optional>

#include "common/log/log.hpp"
#include "core/api/url_parts.hpp"

namespace vokta::core::api {
namespace {

constexpr std::string_view kClientLogTarget = "vokta_core::api::client";

// 127.0.0.0/8 in dotted-quad form, as the URL parser leaves a numeric host.
bool is_ipv4_loopback(std::string_view host) {
    int octets = 0;
    std::string_view rest = host;
    while (true) {
        const auto dot = rest.find('.');
        const std::string_view piece = rest.substr(0, dot);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (piece.empty() || error != std::errc{} || end != piece.data() + piece.size() || value > 255 ||
            (octets == 0 && value != 127)) {
            return false;
        }
        ++octets;
        if (dot == std::string_view::npos) {
            break;
        }
        rest = rest.substr(dot + 1);
    }
    return octets == 4;
}

bool is_loopback_host(const std::string& host) {
    return host == "localhost" || host == "localhost." || host == "[::1]" || is_ipv4_loopback(host);
}

}  // namespace

std::optional<std::string_view> url_refusal(std::string_view base_url) {
    const auto url = parse_url(base_url);
    if (!url) {
        return "not a URL";
    }
    if (url->scheme == "https") {
        return std::nullopt;
    }
    if (url->scheme != "http") {
        return "neither https nor http";
    }
    if (!is_loopback_host(url->host)) {
        return "plain http is accepted only for a loopback host";
    }
    return std::nullopt;
}

std::string user_agent(const ApiConfig& config) { return "Vokta/" + config.app_version; }

std::string checked_base_url(std::string_view base_url) {
    if (const auto reason = url_refusal(base_url)) {
        // The URL itself stays out of the log: it may carry a user name and password.
        VOKTA_LOG_WARN(kClientLogTarget, "api base url refused; using the default", {"reason", *reason},
                       {"default", kDefaultBaseUrl});
        return std::string(kDefaultBaseUrl);
    }
    return std::string(base_url);
}

}  // namespace vokta::core::api
