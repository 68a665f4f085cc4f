#include "desktop/shell/lib/shell_config.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/build_info.hpp"
#include "desktop/shell/lib/shell_grants.hpp"
#include "platform/known_folders.hpp"

namespace vokta::lib {
namespace {

namespace ws = platform::window_shell;

bool is_identifier_list(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find('.', start), text.size());
        const auto part = text.substr(start, end - start);
        if (part.empty() || !std::ranges::all_of(part, [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
            })) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool is_number(std::string_view part) {
    return !part.empty() && std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; }) &&
           (part.size() == 1 || part.front() != '0');
}

}  // namespace

bool is_semantic_version(std::string_view text) {
    const auto plus = text.find('+');
    if (plus != std::string_view::npos && !is_identifier_list(text.substr(plus + 1))) {
        return false;
    }
    text = text.substr(0, plus);
    const auto dash = text.find('-');
    if (dash != std::string_view::npos && !is_identifier_list(text.substr(dash + 1))) {
        return false;
    }
    text = text.substr(0, dash);
    const auto first = text.find('.');
    const auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    return is_number(text.substr(0, first)) && is_number(text.substr(first + 1, second - first - 1)) &&
           is_number(text.substr(second + 1));
}

ws::WindowConfig main_window_config() {
    ws::WindowConfig window;
    window.label = "main";
    window.create = true;
    window.url = "index.html";
    window.title = std::string(common::kProductName);
    window.width = 1280;
    window.height = 820;
    window.min_width = 1200;
    window.min_height = 680;
    window.center = true;
    window.visible = false;
    window.decorations = false;
    window.resizable = true;
    window.dark_theme = true;
    window.zoom_hotkeys_enabled = false;
    window.background_color = ws::Rgba{14, 15, 18, 255};
    return window;
}

// The command channel is the web view's own message handler; the only other connections are the
// local report and finger-trail streams.
std::string content_security_policy(const AssetTable& assets) {
    auto scripts = assets.script_hashes("index.html");
    scripts.insert(scripts.begin(), "'self'");
    return fmt::format(
        "default-src 'self'; script-src {}; style-src 'self'; img-src 'self' data:; "
        "font-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'; "
        "connect-src 'self' ws://127.0.0.1:*",
        fmt::join(scripts, " "));
}

std::expected<ws::ShellConfig, std::string> shell_config(const AppPaths& paths,
                                                         std::shared_ptr<const AssetTable> assets,
                                                         std::string_view version) {
    if (!is_semantic_version(version)) {
        return std::unexpected(fmt::format("invalid version text `{}`", version));
    }
    ws::ShellConfig config;
    config.identifier = std::string(kAppIdentifier);
    config.product_name = std::string(common::kProductName);
    config.version = std::string(version);
    config.windows = {main_window_config()};
    for (const auto& window : config.windows) {
        if (window.label.empty()) {
            return std::unexpected(std::string("a window label is empty"));
        }
    }
    config.content_security_policy = content_security_policy(*assets);
    config.assets = std::move(assets);
    config.access = ws::AccessControl(shell_grants());
    std::vector<std::filesystem::path> roots;
    if (paths.log_folder) {
        roots.push_back(*paths.log_folder);
    }
    roots.push_back(paths.driver_journal_folder);
    // The data folder itself may be shown (the Diagnostics page's "Open data folder"); its files
    // stay closed to the pages beyond the log and journal folders.
    std::vector<std::filesystem::path> folders;
    if (paths.app_data) {
        folders.push_back(*paths.app_data);
    }
    config.opener = ws::OpenerScope({"mailto:*", "tel:*", "http://*", "https://*"}, std::move(roots),
                                    std::move(folders));
    config.app_data_directory = paths.app_data;
    if (const auto local = platform::local_app_data()) {
        config.data_directory = *local / kAppIdentifier / "webview";
    }
    return config;
}

}  // namespace vokta::lib
