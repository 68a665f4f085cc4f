#pragma once
// The web app's commands that read and change the bridge's own settings, its USB name and its
// target profile. Each runs its exchange with the bridge on the runtime's blocking pool; a
// change stops a running HID session first and says so, for the web app to start it again once
// the bridge is back.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::bridge_board {

// The entries of this module's commands, sorted by name.
commands::CommandEntries bridge_board_command_entries();

}  // namespace vokta::bridge_board
