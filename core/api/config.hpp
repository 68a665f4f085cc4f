#pragma once
// ApiConfig: how the cloud client describes this installation and where it finds the service.
// A plain value, copied into the client when it is built.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vokta_version.hpp"

namespace vokta::core::api {

// The service's origin followed by the API path; endpoint paths are appended to it directly.
inline constexpr std::string_view kDefaultBaseUrl = "https://api.merzo.com/api/v1";

struct ApiConfig {
    std::string base_url{kDefaultBaseUrl};  // no trailing "/"
    std::string platform = "windows";
    std::string os_version;
    std::string app_version = vokta::kVersion;
    std::string app_channel = "hm";
    std::string device_name = "Vokta Desktop";
    std::int32_t dist_area = 0;

    static ApiConfig defaults() { return ApiConfig{}; }
};

// "Vokta/" followed by the application's version.
std::string user_agent(const ApiConfig& config);

// The base URL the client may use: `base_url` when it is an https URL, or an http URL of a
// loopback host (localhost, 127.0.0.0/8, [::1]); otherwise the default, with a warning that
// says why. Session tokens must never travel in the clear to another machine.
std::string checked_base_url(std::string_view base_url);

// Nothing when a request may go to `url` (https, or http to a loopback host), else the reason
// it may not. Redirects and downloads are held to the same rule as the base URL.
std::optional<std::string_view> url_refusal(std::string_view url);

}  // namespace vokta::core::api
