#pragma once
// Everything the window shell is built from: identity, the windows it creates by itself, the
// web app's files, the page security policy, the access grants and the opener's scope.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_shell/access_control.hpp"
#include "platform/window_shell/asset_source.hpp"
#include "platform/window_shell/opener_scope.hpp"

namespace vokta::platform::window_shell {

struct Rgba {
    std::uint8_t red = 255;
    std::uint8_t green = 255;
    std::uint8_t blue = 255;
    std::uint8_t alpha = 255;
};

struct WindowConfig {
    std::string label;
    bool create = true;          // created by the shell at start-up
    std::string url = "index.html";  // a key of the app's own files
    std::string title;
    int width = 800;             // inner size, logical pixels
    int height = 600;
    std::optional<int> min_width;
    std::optional<int> min_height;
    bool center = false;
    bool visible = true;
    bool decorations = true;
    bool resizable = true;
    bool maximized = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool dark_theme = false;
    bool zoom_hotkeys_enabled = true;
    Rgba background_color;
};

struct ShellConfig {
    std::string identifier;    // "com.merzo.vokta"
    std::string product_name;  // "Vokta"
    std::string version;       // "0.10.3100"
    std::vector<WindowConfig> windows;
    std::shared_ptr<const AssetSource> assets;
    std::optional<std::string> content_security_policy;  // sent with every page when set
    AccessControl access;
    OpenerScope opener;
    // Where the web views keep their storage between runs; the backend's default when empty.
    std::optional<std::filesystem::path> data_directory;
    // The application data folder the path service names to the pages; none when the system has
    // no roaming data folder.
    std::optional<std::filesystem::path> app_data_directory;
};

}  // namespace vokta::platform::window_shell
