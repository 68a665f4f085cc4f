#pragma once
// The web app's serial-port commands: the port names, the detail rows with their chip kinds,
// and the bridge probe on a port the user picked.
#include <memory>

#include "desktop/base/commands/dispatcher.hpp"
#include "desktop/usb/bridge_board/serial_ports.hpp"

namespace vokta::bridge_board {

// Where the commands list the ports when it is managed; the machine's own list otherwise.
struct SerialPortSource {
    SerialPortEnumerator enumerate;
};

// How long esp32_probe waits for the bridge's handshake.
inline constexpr std::chrono::seconds probe_command_wait{6};

// The entries of this module's commands, sorted by name.
commands::CommandEntries serial_port_command_entries();

}  // namespace vokta::bridge_board
