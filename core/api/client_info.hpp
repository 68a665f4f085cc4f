#pragma once
// The description of this installation sent with every request: as a camelCase body (or the
// first members of one) and as the Base64 value of the client-info header, which the request
// signature covers byte for byte.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "common/json/record.hpp"
#include "common/json/value.hpp"

namespace vokta::core::api {

struct ApiClientState;

struct ClientInfo {
    std::string install_id{};
    std::string client_type = "desktop";
    std::string platform{};
    std::string os_version{};
    std::string app_version{};
    std::string app_channel{};
    std::string device_name{};
    std::string model{};  // the device name again
    std::string language{};

    // The body form: one compact object of the nine members.
    [[nodiscard]] std::string to_json() const;
    // The nine members as the first ones of an object the caller goes on filling.
    [[nodiscard]] json::Value write_members() const;
};

struct ClientInfoHeader {
    std::string install_id{};
    std::string client_type = "desktop";
    std::string platform{};
    std::string os_version{};
    std::string app_version{};
    std::string app_channel{};
    std::string device_name{};
    std::string language{};
    std::int32_t dist_area = 0;

    static ClientInfoHeader make(std::string install_id, std::string platform, std::string os_version,
                                 std::string app_version, std::string app_channel, std::string device_name,
                                 std::string language, std::int32_t dist_area);
};

namespace client {
// Copies out of the state; the caller holds the client's mutex.
ClientInfo client_info(const ApiClientState& state, std::string_view language);
}  // namespace client

namespace client_info {
// The compact snake_case JSON text in URL-safe Base64 without padding.
std::string header_value(const ClientInfoHeader& header);
// The JSON text the header value encodes.
std::string header_json(const ClientInfoHeader& header);
}  // namespace client_info

}  // namespace vokta::core::api

template <>
struct vokta::json::Record<vokta::core::api::ClientInfo> {
    using T = vokta::core::api::ClientInfo;
    static constexpr std::string_view name = "ClientInfo";
    static constexpr auto fields = std::tuple{
        vokta::json::field("installId", &T::install_id),   vokta::json::field("clientType", &T::client_type),
        vokta::json::field("platform", &T::platform),      vokta::json::field("osVersion", &T::os_version),
        vokta::json::field("appVersion", &T::app_version), vokta::json::field("appChannel", &T::app_channel),
        vokta::json::field("deviceName", &T::device_name), vokta::json::field("model", &T::model),
        vokta::json::field("language", &T::language),
    };
};

template <>
struct vokta::json::Record<vokta::core::api::ClientInfoHeader> {
    using T = vokta::core::api::ClientInfoHeader;
    static constexpr std::string_view name = "ClientInfoHeader";
    static constexpr auto fields = std::tuple{
        vokta::json::field("install_id", &T::install_id),   vokta::json::field("client_type", &T::client_type),
        vokta::json::field("platform", &T::platform),       vokta::json::field("os_version", &T::os_version),
        vokta::json::field("app_version", &T::app_version), vokta::json::field("app_channel", &T::app_channel),
        vokta::json::field("device_name", &T::device_name), vokta::json::field("language", &T::language),
        vokta::json::field("dist_area", &T::dist_area),
    };
};
