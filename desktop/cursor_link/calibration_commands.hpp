#pragma once
// The web app's display, cursor-context and raw-test commands.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::cursor_link {

commands::CommandEntries calibration_command_entries();

}  // namespace vokta::cursor_link
