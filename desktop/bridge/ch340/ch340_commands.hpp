#pragma once
// The web app's handles on the USB-serial driver: whether a WCH chip is present and working,
// whether the driver installer is shipped, and starting it.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::ch340 {

// The entries of this module's commands, sorted by name.
commands::CommandEntries ch340_command_entries();

}  // namespace vokta::ch340
