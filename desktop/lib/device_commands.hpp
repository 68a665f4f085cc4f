#pragma once
// The web app's view of the USB side: the raw device list, the ready-made device snapshot, and
// the connection method the user chose.
#include "desktop/lib/command_args.hpp"

namespace vokta::lib {

CommandOutcome enumerate_devices_command(const CommandContext& context);
CommandOutcome device_snapshot_command(const CommandContext& context);
CommandOutcome connection_intent_set_command(const CommandContext& context);

}  // namespace vokta::lib
