#pragma once
// How the composition root joins the LAN services to the rest: the cursor link's pairing offers
// take a rescan, the selected interface's address and the QR code; the LAN server trusts the
// phone read from the cursor link's trust store and advertises the same selection. The selection
// is looked up among the managed states each time, since the setup hook registers it after these
// are made.
#include <atomic>
#include <memory>
#include <optional>

#include "core/api/client.hpp"
#include "desktop/cursor_link/app_files.hpp"
#include "desktop/cursor_link/cursor_link.hpp"
#include "desktop/lan/services/lan_server.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::lib {

void use_lan_services(cursor_link::LinkServices& services, std::weak_ptr<platform::window_shell::StateRegistry> states);

// Screenshots the phone sends through the bridge go to the base-map inbox like LAN uploads.
void use_usb_image_ingest(cursor_link::LinkServices& services, std::shared_ptr<core::api::ApiClient> api_client);

// The LAN selection commands reach the cursor link's pairing offers, and the firewall check its
// UDP port, through this.
void manage_pairing_offer_reset(platform::window_shell::AppHandle& app,
                                std::shared_ptr<cursor_link::CursorLinkState> state);

using ShellSlot = std::shared_ptr<std::atomic<platform::window_shell::AppHandle*>>;

// The server, not yet started; events go to the windows once the shell runs.
std::shared_ptr<lan_upload::LanServer> make_lan_server(const ShellSlot& shell, const cursor_link::AppFiles& files,
                                                       std::shared_ptr<core::api::ApiClient> api_client,
                                                       std::weak_ptr<platform::window_shell::StateRegistry> states);

// Starts it on `VOKTA_LAN_PORT` (or 8421) on every interface, logs the outcome, and registers
// the server, its state and its token reset whatever came of the start. The bound port, when it
// runs.
std::optional<std::uint16_t> start_lan_server(platform::window_shell::AppHandle& app,
                                              const std::shared_ptr<lan_upload::LanServer>& server);

}  // namespace vokta::lib
