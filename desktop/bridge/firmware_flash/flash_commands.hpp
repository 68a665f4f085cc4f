#pragma once
// The web app's handle on the firmware flash: firmware_flash {port, baud}.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::firmware_flash {

// The entries of this module's commands, sorted by name.
commands::CommandEntries flash_command_entries();

}  // namespace vokta::firmware_flash
