#pragma once
// The web app's handles on the serial diagnostics: the status of its diagnostics page, the load
// clamp and writer window log switches, and the mapping window's pointer motion counts.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::serial_status {

// The entries of this module's commands, sorted by name.
commands::CommandEntries serial_diag_command_entries();

}  // namespace vokta::serial_status
