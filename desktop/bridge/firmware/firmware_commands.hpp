#pragma once
// The web app's view of the shipped firmware: whether the bridge can be flashed, what is missing
// and which firmware version the installation holds.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::firmware {

// The entries of this module's commands, sorted by name.
commands::CommandEntries firmware_command_entries();

}  // namespace vokta::firmware
