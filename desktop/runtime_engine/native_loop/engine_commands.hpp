#pragma once
// The web app's "runtime_engine_" commands: thin wrappers that read their arguments, turn the few
// texts they check into codes, and hand one event or message to whichever engine runs through the
// engine bridge; none waits for the engine to act. A refusal is the only feedback.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::runtime_engine::native_loop {

// The entries of this module's commands, sorted by name.
commands::CommandEntries engine_command_entries();

}  // namespace vokta::runtime_engine::native_loop
