#include "desktop/shell/lib/shell_grants.hpp"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace vokta::lib {
std::vector<std::string> granted_operations() {
    std::vector<std::string> keys;
    const auto grant = [&keys](std::string_view group, std::initializer_list<std::string_view> operations) {
        for (const auto operation : operations) {
            keys.push_back("plugin:" + std::string(group) + "|" + std::string(operation));
        }
    };
    // The default sets of the shell's groups and the opener, widened by the title bar's window
    // operations, the zoom of the font scale and opening files.
    grant("app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                  "supports_multiple_windows", "version", "shell_version"});
    grant("event", {"emit", "emit_to", "listen", "unlisten"});
    grant("image", {"from_bytes", "from_path", "new", "rgba", "size"});
    grant("menu", {"append",
                   "create_default",
                   "get",
                   "insert",
                   "is_checked",
                   "is_enabled",
                   "items",
                   "new",
                   "popup",
                   "prepend",
                   "remove",
                   "remove_at",
                   "set_accelerator",
                   "set_as_app_menu",
                   "set_as_help_menu_for_nsapp",
                   "set_as_window_menu",
                   "set_as_windows_menu_for_nsapp",
                   "set_checked",
                   "set_enabled",
                   "set_icon",
                   "set_text",
                   "text"});
    grant("path",
          {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"});
    grant("resources", {"close"});
    grant("tray",
          {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
           "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});
    grant("webview",
          {"get_all_webviews", "internal_toggle_devtools", "set_webview_zoom", "webview_position", "webview_size"});
    grant("window", {"activity_name",
                     "available_monitors",
                     "close",
                     "current_monitor",
                     "cursor_position",
                     "get_all_windows",
                     "inner_position",
                     "inner_size",
                     "internal_toggle_maximize",
                     "is_always_on_top",
                     "is_closable",
                     "is_decorated",
                     "is_enabled",
                     "is_focused",
                     "is_fullscreen",
                     "is_maximizable",
                     "is_maximized",
                     "is_minimizable",
                     "is_minimized",
                     "is_resizable",
                     "is_visible",
                     "maximize",
                     "minimize",
                     "monitor_from_point",
                     "outer_position",
                     "outer_size",
                     "primary_monitor",
                     "scale_factor",
                     "scene_identifier",
                     "set_icon",
                     "set_title",
                     "show",
                     "start_dragging",
                     "theme",
                     "title",
                     "toggle_maximize",
                     "unmaximize",
                     "unminimize"});
    grant("opener", {"open_path", "open_url", "reveal_item_in_dir"});
    return keys;
}

std::vector<platform::window_shell::Grant> shell_grants() {
    std::vector<platform::window_shell::Grant> grants;
    for (auto& key : granted_operations()) {
        grants.push_back(
            platform::window_shell::Grant{std::move(key), {std::begin(kWindowLabels), std::end(kWindowLabels)}, true});
    }
    return grants;
}

}  // namespace vokta::lib
