#pragma once
// The app's own origin, vokta://localhost/: every request is answered from the embedded files,
// with the page security policy attached when one is configured.
#include <string_view>

#include "platform/window_shell/app_origin.hpp"
#include "platform/window_shell/shell_config.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace vokta::platform::window_shell::gtk {

inline constexpr std::string_view kAppScheme = "vokta";

// Whether a page address belongs to the app's own origin.
bool is_app_page(std::string_view uri);

// The configuration must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const ShellConfig& config);

}  // namespace vokta::platform::window_shell::gtk
