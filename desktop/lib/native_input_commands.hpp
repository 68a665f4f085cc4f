#pragma once
// The web app's handles on native input: the two capture preferences, the capture request and
// the diagnostics snapshot. They act through the native input state and never wait on its worker.
#include "desktop/lib/command_args.hpp"

namespace vokta::lib {

CommandOutcome runtime_set_raw_input_overlay_command(const CommandContext& context);
CommandOutcome runtime_set_raw_input_coalesce_command(const CommandContext& context);
CommandOutcome runtime_input_status_command(const CommandContext& context);
CommandOutcome runtime_engine_request_capture_command(const CommandContext& context);

}  // namespace vokta::lib
