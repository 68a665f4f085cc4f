#pragma once
// The cloud's copy of the companion phone app for the pairing dialog: the newest "mobile"
// release's package address when the service names one, else the service's download page, each
// with its QR code.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/json/value.hpp"
#include "core/api/app_update.hpp"
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::lan_upload {

struct ServerAppInstallInfo {
    bool available = false;
    std::string url;
    std::string qr_svg;
    std::string version;
    std::string md5_short;  // the first 8 characters of the release's md5
};

using QrRenderer = std::function<std::expected<std::string, std::string>(std::string_view text)>;

// `release` is none when the lookup failed or named no release; `base_url` is the cloud
// client's. Never fails: what cannot be drawn falls back, down to nothing available.
ServerAppInstallInfo server_app_install_info(const std::optional<core::api::ClientVersionInfo>& release,
                                             std::string_view base_url, const QrRenderer& qr);

json::Value to_json(const ServerAppInstallInfo& info);

// `server_app_install_info` {args: {language}}: the release lookup on the blocking pool through
// the managed cloud client.
commands::CommandOutcome server_app_install_info_command(const commands::CommandContext& context);

}  // namespace vokta::lan_upload
