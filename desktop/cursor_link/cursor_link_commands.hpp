#pragma once
// The pairing commands of the web app: start and stop an offer, the trusted phone, and what
// this desktop speaks.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::cursor_link {

commands::CommandEntries cursor_link_command_entries();

}  // namespace vokta::cursor_link
