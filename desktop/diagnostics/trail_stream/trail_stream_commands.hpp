#pragma once
// The web app's way to the finger-trail stream: its address and token.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::trail_stream {

// The entries of this module's commands, sorted by name.
commands::CommandEntries trail_stream_command_entries();

}  // namespace vokta::trail_stream
