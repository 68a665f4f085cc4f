#include "desktop/lan/services/lan_server_commands.hpp"

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "desktop/base/commands/command_args.hpp"
#include "desktop/lan/services/lan_server.hpp"
#include "desktop/lan/services/server_install_info.hpp"

namespace vokta::lan_upload {

namespace {

using commands::CommandContext;
using commands::CommandOutcome;

constexpr std::string_view kServerKey = "lanServer";

struct Advertised {
    std::uint16_t port = 0;
    LanPick pick;
};

// The running server's port and the interface picked after a fresh scan.
std::expected<Advertised, json::Value> advertised(LanServer& server) {
    const auto port = server.state()->port();
    if (!port) return std::unexpected(json::Value("lan_server_unavailable"));
    const auto& lan = server.services().lan;
    if (!lan) return std::unexpected(json::Value("no_lan_candidate"));
    lan->rescan();
    auto pick = lan->selected();
    if (!pick) return std::unexpected(json::Value("no_lan_candidate"));
    return Advertised{*port, std::move(*pick)};
}

std::expected<std::string, json::Value> qr_of(const LanServer& server, std::string_view url) {
    if (!server.services().qr_svg) return std::unexpected(json::Value("qr_encode_failed"));
    auto svg = server.services().qr_svg(url);
    if (!svg) return std::unexpected(json::Value(svg.error()));
    return std::move(*svg);
}

CommandOutcome session_start(const CommandContext& context, TokenKind kind) {
    auto server = commands::state_arg<LanServer>(context, kServerKey);
    if (!server) return std::unexpected(std::move(server.error()));
    auto at = advertised(**server);
    if (!at) return std::unexpected(std::move(at.error()));
    auto token = new_token(*(*server)->services().random);
    if (!token) return std::unexpected(json::Value("lan_server_unavailable"));
    (*server)->state()->add_token(kind, *token, (*server)->services().clock->now());

    const std::string origin = "http://" + at->pick.ipv4 + ":" + std::to_string(at->port);
    const std::string bookmark = origin + "/";
    const std::string url = kind == TokenKind::upload ? bookmark + "?t=" + *token : origin + "/ios-check?t=" + *token;
    auto svg = qr_of(**server, url);
    if (!svg) return std::unexpected(std::move(svg.error()));
    json::Value session = json::Value::object();
    session["url"] = url;
    session["bookmarkUrl"] = bookmark;
    session["host"] = at->pick.ipv4;
    session["port"] = at->port;
    session["token"] = *token;
    session["qrSvg"] = std::move(*svg);
    session["expiresInSeconds"] = (kind == TokenKind::upload ? kUploadTokenLife : kIosCheckTokenLife).count();
    session["reachable"] = true;
    session["generation"] = at->pick.generation;
    session["interfaceId"] = at->pick.interface_id;
    return session;
}

CommandOutcome session_stop(const CommandContext& context, TokenKind kind) {
    auto token = commands::json_arg<std::string>(context, "token");
    if (!token) return std::unexpected(std::move(token.error()));
    auto server = commands::state_arg<LanServer>(context, kServerKey);
    if (!server) return std::unexpected(std::move(server.error()));
    (*server)->state()->remove_token(kind, *token);
    return json::Value(nullptr);
}

CommandOutcome lan_upload_start_command(const CommandContext& context) {
    return session_start(context, TokenKind::upload);
}
CommandOutcome lan_upload_stop_command(const CommandContext& context) {
    return session_stop(context, TokenKind::upload);
}
CommandOutcome lan_ios_check_start_command(const CommandContext& context) {
    return session_start(context, TokenKind::ios_check);
}
CommandOutcome lan_ios_check_stop_command(const CommandContext& context) {
    return session_stop(context, TokenKind::ios_check);
}

CommandOutcome lan_app_install_info_command(const CommandContext& context) {
    auto server = commands::state_arg<LanServer>(context, kServerKey);
    if (!server) return std::unexpected(std::move(server.error()));
    auto at = advertised(**server);
    if (!at) return std::unexpected(std::move(at.error()));
    const std::string url = "http://" + at->pick.ipv4 + ":" + std::to_string(at->port) + "/app/vokta.apk";
    auto svg = qr_of(**server, url);
    if (!svg) return std::unexpected(std::move(svg.error()));
    const auto& services = (*server)->services();
    const PackageSearch search = services.package_search ? services.package_search() : PackageSearch{};
    json::Value info = json::Value::object();
    info["url"] = url;
    info["host"] = at->pick.ipv4;
    info["port"] = at->port;
    info["qrSvg"] = std::move(*svg);
    info["version"] = search.app.version;
    info["available"] = services.package_verdicts->open(search).has_value();
    info["reachable"] = true;
    info["generation"] = at->pick.generation;
    info["interfaceId"] = at->pick.interface_id;
    return info;
}

constexpr auto kEntries = commands::sorted_entries({
    {"lan_app_install_info", commands::CommandKind::Synchronous, &lan_app_install_info_command},
    {"lan_ios_check_start", commands::CommandKind::Synchronous, &lan_ios_check_start_command},
    {"lan_ios_check_stop", commands::CommandKind::Synchronous, &lan_ios_check_stop_command},
    {"lan_upload_start", commands::CommandKind::Synchronous, &lan_upload_start_command},
    {"lan_upload_stop", commands::CommandKind::Synchronous, &lan_upload_stop_command},
    {"server_app_install_info", commands::CommandKind::Asynchronous, &server_app_install_info_command},
});

}  // namespace

commands::CommandEntries lan_server_command_entries() { return {commands::Wing::Lan, kEntries}; }

}  // namespace vokta::lan_upload
