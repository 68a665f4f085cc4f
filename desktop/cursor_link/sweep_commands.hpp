#pragma once
// The web app's mapping self-test commands: start and cancel a sweep, and read or forget a
// remembered panel turn.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::cursor_link {

commands::CommandEntries sweep_command_entries();

}  // namespace vokta::cursor_link
