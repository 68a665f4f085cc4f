#pragma once
// What the cursor link's pairing offers take from the LAN services: a rescan, the selected
// interface's address and the QR code. The selection is looked up among the managed states each
// time, since the setup hook registers it after the link is made.
#include <memory>

#include "desktop/cursor_link/cursor_link.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::lib {

void use_lan_services(cursor_link::LinkServices& services, std::weak_ptr<platform::window_shell::StateRegistry> states);

}  // namespace vokta::lib
