#include "core/api/client_info.hpp"

#include "common/base64.hpp"
#include "common/json/decode.hpp"
#include "core/api/client.hpp"

namespace vokta::core::api {

std::string ClientInfo::to_json() const { return json::encode_text(*this); }

json::Value ClientInfo::write_members() const { return json::encode(*this); }

ClientInfoHeader ClientInfoHeader::make(std::string install_id, std::string platform, std::string os_version,
                                        std::string app_version, std::string app_channel, std::string device_name,
                                        std::string language, std::int32_t dist_area) {
    return ClientInfoHeader{
        .install_id = std::move(install_id),
        .platform = std::move(platform),
        .os_version = std::move(os_version),
        .app_version = std::move(app_version),
        .app_channel = std::move(app_channel),
        .device_name = std::move(device_name),
        .language = std::move(language),
        .dist_area = dist_area,
    };
}

namespace client {

ClientInfo client_info(const ApiClientState& state, std::string_view language) {
    const ApiConfig& config = state.config;
    return ClientInfo{
        .install_id = state.install_id,
        .platform = config.platform,
        .os_version = config.os_version,
        .app_version = config.app_version,
        .app_channel = config.app_channel,
        .device_name = config.device_name,
        .model = config.device_name,
        .language = std::string(language),
    };
}

}  // namespace client

namespace client_info {

std::string header_json(const ClientInfoHeader& header) { return json::encode_text(header); }

std::string header_value(const ClientInfoHeader& header) { return common::base64url_encode(header_json(header)); }

}  // namespace client_info
}  // namespace vokta::core::api
