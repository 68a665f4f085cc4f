#include "core/api/app_update.hpp"

#include <utility>

#include "core/api/decode_json.hpp"
#include "core/api/request.hpp"

namespace vokta::core::api {
namespace {

struct AppUpdateResponse {
    std::optional<AppUpdateInfo> update;
};

struct ClientVersionResponse {
    std::optional<ClientVersionInfo> version;
};

}  // namespace
}  // namespace vokta::core::api

template <>
struct vokta::json::Record<vokta::core::api::AppUpdateResponse> {
    using T = vokta::core::api::AppUpdateResponse;
    static constexpr std::string_view name = "AppUpdateResponse";
    static constexpr auto fields = std::tuple{vokta::json::field("update", &T::update)};
};

template <>
struct vokta::json::Record<vokta::core::api::ClientVersionResponse> {
    using T = vokta::core::api::ClientVersionResponse;
    static constexpr std::string_view name = "ClientVersionResponse";
    static constexpr auto fields = std::tuple{vokta::json::field("version", &T::version)};
};

namespace vokta::core::api::app_update {

ApiResult<std::optional<AppUpdateInfo>> check_app_update(ApiClient& client, std::string_view language) {
    auto body = client::send_request(client, "GET", "/app-update", {}, AuthMode::None, nullptr, false, language);
    if (!body) {
        return std::unexpected(std::move(body.error()));
    }
    auto answer = client::decode_json<AppUpdateResponse>(*body);
    if (!answer) {
        return std::unexpected(std::move(answer.error()));
    }
    return std::move(answer->update);
}

std::string client_version_path(std::string_view tag) { return "/client-version?tag=" + client::encode_component(tag); }

ApiResult<std::optional<ClientVersionInfo>> client_version(ApiClient& client, std::string_view tag,
                                                           std::string_view language) {
    auto body = client::send_request(client, "GET", client_version_path(tag), {}, AuthMode::None, nullptr, false,
                                     language);
    if (!body) {
        return std::unexpected(std::move(body.error()));
    }
    auto answer = client::decode_json<ClientVersionResponse>(*body);
    if (!answer) {
        return std::unexpected(std::move(answer.error()));
    }
    return std::move(answer->version);
}

}  // namespace vokta::core::api::app_update
