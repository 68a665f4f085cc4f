#pragma once
// The web app's handles on native input: the two capture preferences, the capture request and
// the diagnostics snapshot. They act through the native input state and never wait on its worker.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::native_input {

// The entries of this module's commands, sorted by name.
commands::CommandEntries native_input_command_entries();

}  // namespace vokta::native_input
