#include "desktop/lan/services/server_install_info.hpp"

#include <utility>

#include "common/text.hpp"
#include "desktop/account/session/cloud_command.hpp"
#include "desktop/lan/services/app_package.hpp"
#include "desktop/lan/services/qr_svg.hpp"

namespace vokta::lan_upload {

namespace {

constexpr std::string_view kMobileTag = "mobile";
constexpr std::size_t kMd5ShortLength = 8;

// The first `count` UTF-8 characters of `text`.
std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size(); ++end) {
        const bool continuation = (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
        if (!continuation && seen++ == count) break;
    }
    return std::string(text.substr(0, end));
}

// The QR code of `url`, or none when it cannot be drawn or draws to nothing.
std::optional<std::string> drawn(const QrRenderer& qr, std::string_view url) {
    if (!qr) return std::nullopt;
    auto svg = qr(url);
    if (!svg || svg->empty()) return std::nullopt;
    return std::move(*svg);
}

}  // namespace

ServerAppInstallInfo server_app_install_info(const std::optional<core::api::ClientVersionInfo>& release,
                                             std::string_view base_url, const QrRenderer& qr) {
    if (release && !common::trim(release->url).empty()) {
        if (auto svg = drawn(qr, release->url)) {
            return {true, release->url, std::move(*svg), release->version_name,
                    first_characters(release->md5, kMd5ShortLength)};
        }
    }
    std::string page = download_page_url(base_url);
    if (auto svg = drawn(qr, page)) return {true, std::move(page), std::move(*svg), {}, {}};
    return {};
}

json::Value to_json(const ServerAppInstallInfo& info) {
    json::Value out = json::Value::object();
    out["available"] = info.available;
    out["url"] = info.url;
    out["qrSvg"] = info.qr_svg;
    out["version"] = info.version;
    out["md5Short"] = info.md5_short;
    return out;
}

commands::CommandOutcome server_app_install_info_command(const commands::CommandContext& context) {
    auto args = commands::json_arg<session::LanguageArgs>(context, session::kArgsKey);
    if (!args) return std::unexpected(std::move(args.error()));
    auto client = session::cloud_client(context);
    if (!client) return to_json(ServerAppInstallInfo{});
    auto release = session::run_cloud_call(context.app, [client = *client, language = std::move(args->language)] {
        return core::api::app_update::client_version(*client, kMobileTag, language);
    });
    const QrRenderer qr = [](std::string_view text) { return qr_svg(text); };
    return to_json(server_app_install_info(release ? *release : std::optional<core::api::ClientVersionInfo>{},
                                           core::api::client::base_url(**client), qr));
}

}  // namespace vokta::lan_upload
