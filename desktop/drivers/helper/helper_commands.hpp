#pragma once
// The web app's six driver helper commands: each is one helper run with one subcommand, answered
// with the helper's envelope (or a failure envelope of the same shape), and the three that change
// the system journal every real run.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::helper {

commands::CommandEntries helper_command_entries();

}  // namespace vokta::helper
