#pragma once
// The generated configuration of the window shell: identity and version, the main window, the
// page policy built from the embedded web app's script hashes, the access grants and the opener's
// scope (web and mail links; files only in the app's log and export folders).
#include <expected>
#include <string>
#include <string_view>

#include "desktop/shell/lib/app_paths.hpp"
#include "desktop/shell/lib/asset_table.hpp"
#include "common/build_info.hpp"
#include "platform/window_shell/shell_config.hpp"

namespace vokta::lib {

platform::window_shell::WindowConfig main_window_config();

std::string content_security_policy(const AssetTable& assets);

// major.minor.patch with optional pre-release and build parts.
bool is_semantic_version(std::string_view text);

// Fails only on a malformed constant (version text, window label), which is fatal at start-up.
std::expected<platform::window_shell::ShellConfig, std::string> shell_config(
    const AppPaths& paths, std::shared_ptr<const AssetTable> assets, std::string_view version = common::kAppVersion);

}  // namespace vokta::lib
