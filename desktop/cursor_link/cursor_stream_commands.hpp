#pragma once
// The web app's commands of the app cursor stream and the phone link's status: start, stop,
// tap flash and hide the phone-drawn cursor, send one cursor packet, forget the trusted phone,
// and the link and data-route status.
#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::cursor_link {

commands::CommandEntries cursor_stream_command_entries();

}  // namespace vokta::cursor_link
