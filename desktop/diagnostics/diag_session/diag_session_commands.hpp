#pragma once
// The web app's handle on the session recorder: the replay of the running or last run.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::diag_session {

// The entries of this module's commands, sorted by name.
commands::CommandEntries diag_session_command_entries();

}  // namespace vokta::diag_session
