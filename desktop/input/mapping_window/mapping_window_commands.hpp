#pragma once
// The web app's handles on the mapping window: open, resize and close.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::mapping_window {

// The entries of this module's commands, sorted by name.
commands::CommandEntries mapping_window_command_entries();

}  // namespace vokta::mapping_window
