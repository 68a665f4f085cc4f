#pragma once
// The web app's handles on the phone app's data route: the policy in force, the bridge data
// route's status and a retry now; and where the application keeps the route.
#include <memory>

#include "desktop/base/commands/dispatcher.hpp"
#include "desktop/bridge/esp32_route/esp32_route.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::esp32_route {

// The entries of this module's commands, sorted by name.
commands::CommandEntries route_command_entries();

// Registers the route for the commands and for the connection intent (as the route it retries or
// closes), and hands it the cursor link when that is managed (as `UsbLinkHooks`).
void manage_esp32_route(platform::window_shell::AppHandle& app, const std::shared_ptr<Esp32RouteState>& route);

}  // namespace vokta::esp32_route
