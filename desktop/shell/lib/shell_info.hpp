#pragma once
// What the web app runs on: the native side's versions, the platform's capabilities and the
// application's version. None of them fails.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::lib {

json::Value core_info();
json::Value platform_capabilities();

// The entries of the shell's own commands, sorted by name.
commands::CommandEntries shell_info_command_entries();

}  // namespace vokta::lib
