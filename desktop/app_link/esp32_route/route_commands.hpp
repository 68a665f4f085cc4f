#pragma once
// The web app's handles on the phone app's data route: the policy in force, the bridge data
// route's status and a retry now; and where the application keeps the route.
#include <memory>

#include "desktop/app_link/esp32_route/esp32_route.hpp"
#include "desktop/commands/dispatcher.hpp"
#include "desktop/serial_link/serial_link.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::app_link::esp32_route {

// The entries of this module's commands, sorted by name.
commands::CommandEntries route_command_entries();

// Makes the route over the application's bridge links and registers it, for the commands, the
// connection intent (as the route it retries or closes) and the device watcher; the cursor link
// is the managed `UsbLinkHooks`, when there is one.
std::shared_ptr<Esp32RouteState> manage_esp32_route(platform::window_shell::AppHandle& app,
                                                    std::shared_ptr<serial_link::BridgeLinkRegistry> links,
                                                    RouteEnvironment environment = {});

}  // namespace vokta::app_link::esp32_route
