#pragma once
// How the composition root builds the LAN server: the trusted phone read from the cursor link's
// trust store, the advertised address, the cloud upload, the package search and the events.
#include <atomic>
#include <memory>

#include "core/api/client.hpp"
#include "desktop/cursor_link/app_files.hpp"
#include "desktop/lan_services/lan_server.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::lib {

using ShellSlot = std::shared_ptr<std::atomic<platform::window_shell::AppHandle*>>;

// The server, not yet started; events go to the windows once the shell runs.
std::shared_ptr<lan_upload::LanServer> make_lan_server(const ShellSlot& shell, const cursor_link::AppFiles& files,
                                                       std::shared_ptr<core::api::ApiClient> api_client);

// Starts it on `VOKTA_LAN_PORT` (or 8421) on every interface, logs the outcome, and registers
// the server and its state whatever came of the start. The bound port, when it runs.
std::optional<std::uint16_t> start_lan_server(platform::window_shell::AppHandle& app,
                                              const std::shared_ptr<lan_upload::LanServer>& server);

}  // namespace vokta::lib
