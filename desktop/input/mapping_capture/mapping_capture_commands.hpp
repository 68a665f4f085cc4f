#pragma once
// The web app's handles on the mapping window's mouse capture: start, stop and status.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::mapping_capture {

// The entries of this module's commands, sorted by name.
commands::CommandEntries mapping_capture_command_entries();

}  // namespace vokta::mapping_capture
