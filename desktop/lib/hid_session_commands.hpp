#pragma once
// The web app's handles on the HID session: start with its report stream endpoint, stop, and
// single reports by command through the direct send path.
#include "desktop/lib/command_args.hpp"

namespace vokta::lib {

CommandOutcome hid_session_start_command(const CommandContext& context);
CommandOutcome hid_session_stop_command(const CommandContext& context);
CommandOutcome hid_send_touch_command(const CommandContext& context);
CommandOutcome hid_send_mouse_command(const CommandContext& context);
CommandOutcome hid_send_key_command(const CommandContext& context);

}  // namespace vokta::lib
