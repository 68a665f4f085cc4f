#pragma once
// The web app's handles on the HID session: start with its report stream endpoint, stop, and
// single reports by command through the direct send path.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::hid_session {

// The entries of this module's commands, sorted by name.
commands::CommandEntries hid_session_command_entries();

}  // namespace vokta::hid_session
