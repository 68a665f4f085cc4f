#pragma once
// The service's start-up record for the web app. The client itself applies one member of it:
// the extra path templates whose requests must be signed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

// The record holds the service's pass-through members as JSON values, so it needs the whole JSON
// type; only the bootstrap's callers include this header.
#include <nlohmann/json.hpp>

#include "common/json/record.hpp"
#include "common/json/value.hpp"
#include "core/api/client.hpp"
#include "core/api/error.hpp"

namespace vokta::core::api {

struct Maintenance {
    bool enabled = false;
    std::string message;
};

struct BootstrapApi {
    std::optional<std::string> base_url{};  // announced; never applied
    std::optional<std::string> min_supported_client_version{};
    std::optional<std::string> latest_client_version{};
    bool force_update = false;
    std::optional<std::string> update_url{};
    Maintenance maintenance{};
};

struct BootstrapSecurity {
    bool https_required = false;
    bool anonymous_required = false;
    std::vector<std::string> request_signature_required_for{};
    std::optional<std::string> signature_algorithm{};
    std::optional<std::int64_t> timestamp_max_skew_seconds{};
};

struct Bootstrap {
    std::optional<std::string> server_time{};
    std::optional<std::string> environment{};
    BootstrapApi api{};
    BootstrapSecurity security{};
    json::Value limits{};  // the five below are passed on unread; null when absent
    json::Value features{};
    json::Value endpoints{};
    json::Value config{};
    json::Value notices{};
};

namespace client {

ApiResult<Bootstrap> bootstrap(ApiClient& client, std::string_view language);

// The default templates followed by each of `additions` that the list lacks so far.
std::vector<std::string> merged_signature_templates(const std::vector<std::string>& additions);

}  // namespace client
}  // namespace vokta::core::api

template <>
struct vokta::json::Record<vokta::core::api::Maintenance> {
    using T = vokta::core::api::Maintenance;
    static constexpr std::string_view name = "Maintenance";
    static constexpr auto fields = std::tuple{
        vokta::json::field("enabled", &T::enabled).with_default(),
        vokta::json::field("message", &T::message).with_default(),
    };
};

template <>
struct vokta::json::Record<vokta::core::api::BootstrapApi> {
    using T = vokta::core::api::BootstrapApi;
    static constexpr std::string_view name = "BootstrapApi";
    static constexpr auto fields = std::tuple{
        vokta::json::field("baseUrl", &T::base_url),
        vokta::json::field("minSupportedClientVersion", &T::min_supported_client_version),
        vokta::json::field("latestClientVersion", &T::latest_client_version),
        vokta::json::field("forceUpdate", &T::force_update).with_default(),
        vokta::json::field("updateUrl", &T::update_url),
        vokta::json::field("maintenance", &T::maintenance).with_default(),
    };
};

template <>
struct vokta::json::Record<vokta::core::api::BootstrapSecurity> {
    using T = vokta::core::api::BootstrapSecurity;
    static constexpr std::string_view name = "BootstrapSecurity";
    static constexpr auto fields = std::tuple{
        vokta::json::field("httpsRequired", &T::https_required).with_default(),
        vokta::json::field("anonymousRequired", &T::anonymous_required).with_default(),
        vokta::json::field("requestSignatureRequiredFor", &T::request_signature_required_for).with_default(),
        vokta::json::field("signatureAlgorithm", &T::signature_algorithm),
        vokta::json::field("timestampMaxSkewSeconds", &T::timestamp_max_skew_seconds),
    };
};

template <>
struct vokta::json::Record<vokta::core::api::Bootstrap> {
    using T = vokta::core::api::Bootstrap;
    static constexpr std::string_view name = "Bootstrap";
    static constexpr auto fields = std::tuple{
        vokta::json::field("serverTime", &T::server_time),
        vokta::json::field("environment", &T::environment),
        vokta::json::field("api", &T::api),
        vokta::json::field("security", &T::security),
        vokta::json::field("limits", &T::limits).with_default(),
        vokta::json::field("features", &T::features).with_default(),
        vokta::json::field("endpoints", &T::endpoints).with_default(),
        vokta::json::field("config", &T::config).with_default(),
        vokta::json::field("notices", &T::notices).with_default(),
    };
};
