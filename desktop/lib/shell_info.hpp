#pragma once
// What the web app runs on: the native side's versions, the platform's capabilities and the
// application's version. None of them fails.
#include "desktop/lib/command_args.hpp"

namespace vokta::lib {

json::Value core_info();
json::Value platform_capabilities();

CommandOutcome core_info_command(const CommandContext& context);
CommandOutcome platform_capabilities_command(const CommandContext& context);
CommandOutcome app_version_command(const CommandContext& context);

}  // namespace vokta::lib
