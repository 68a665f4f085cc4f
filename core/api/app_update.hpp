#pragma once
// Release information from the service: whether a newer desktop release is on offer, and the
// newest release published under a tag (the companion phone app's is under "mobile").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"
#include "core/api/client.hpp"
#include "core/api/error.hpp"

namespace vokta::core::api {

struct AppUpdateInfo {
    std::string version_name;
    bool force = false;  // a mandatory update
    std::string url;     // where the installer is downloaded from
    std::uint64_t size = 0;
    std::string md5;
    std::uint8_t content_type = 0;  // the service's code, carried unread
    std::string notices;            // Markdown
    friend bool operator==(const AppUpdateInfo&, const AppUpdateInfo&) = default;
};

struct ClientVersionInfo {
    std::string version_name{};
    std::optional<std::string> version_code{};
    std::string url{};
    std::string md5{};
    std::string size{};  // text on the wire
    std::string update_log{};
    friend bool operator==(const ClientVersionInfo&, const ClientVersionInfo&) = default;
};

namespace app_update {

// Without any session; the running version reaches the service in the standard headers.
// Nothing when no update is offered.
ApiResult<std::optional<AppUpdateInfo>> check_app_update(ApiClient& client, std::string_view language);

// Nothing when the service names no release for `tag`.
ApiResult<std::optional<ClientVersionInfo>> client_version(ApiClient& client, std::string_view tag,
                                                           std::string_view language);

// The lookup path for `tag`, its value percent-encoded.
std::string client_version_path(std::string_view tag);

}  // namespace app_update
}  // namespace vokta::core::api

template <>
struct vokta::json::Record<vokta::core::api::AppUpdateInfo> {
    using T = vokta::core::api::AppUpdateInfo;
    static constexpr std::string_view name = "AppUpdateInfo";
    static constexpr auto fields = std::tuple{
        vokta::json::field("versionName", &T::version_name),
        vokta::json::field("force", &T::force),
        vokta::json::field("url", &T::url),
        vokta::json::field("size", &T::size),
        vokta::json::field("md5", &T::md5),
        vokta::json::field("contentType", &T::content_type),
        vokta::json::field("notices", &T::notices),
    };
};

template <>
struct vokta::json::Record<vokta::core::api::ClientVersionInfo> {
    using T = vokta::core::api::ClientVersionInfo;
    static constexpr std::string_view name = "ClientVersionInfo";
    static constexpr auto fields = std::tuple{
        vokta::json::field("versionName", &T::version_name),
        vokta::json::field("versionCode", &T::version_code),
        vokta::json::field("url", &T::url),
        vokta::json::field("md5", &T::md5).with_default(),
        vokta::json::field("size", &T::size).with_default(),
        vokta::json::field("updateLog", &T::update_log).with_default(),
    };
};
