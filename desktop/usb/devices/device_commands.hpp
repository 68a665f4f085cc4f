#pragma once
// The web app's view of the USB side: the raw device list, the ready-made device snapshot, and
// the connection method the user chose.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::devices {

// The entries of this module's commands, sorted by name.
commands::CommandEntries device_command_entries();

}  // namespace vokta::devices
