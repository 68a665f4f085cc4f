#pragma once
// The web app's "runtime_engine_" commands: thin wrappers that read their arguments, turn the few
// texts they check into codes, and hand one event or message to whichever engine runs through the
// engine bridge; none waits for the engine to act. A refusal is the only feedback.
#include "desktop/lib/command_args.hpp"

namespace vokta::lib {

CommandOutcome runtime_engine_start_command(const CommandContext& context);
CommandOutcome runtime_engine_stop_command(const CommandContext& context);
CommandOutcome runtime_engine_load_command(const CommandContext& context);
CommandOutcome runtime_engine_key_command(const CommandContext& context);
CommandOutcome runtime_engine_wheel_command(const CommandContext& context);
CommandOutcome runtime_engine_cursor_pos_command(const CommandContext& context);
CommandOutcome runtime_engine_cursor_tap_command(const CommandContext& context);
CommandOutcome runtime_engine_release_command(const CommandContext& context);
CommandOutcome runtime_engine_set_orientation_command(const CommandContext& context);
CommandOutcome runtime_engine_set_transform_command(const CommandContext& context);
CommandOutcome runtime_engine_set_pointer_command(const CommandContext& context);
CommandOutcome runtime_engine_set_trails_command(const CommandContext& context);
CommandOutcome runtime_engine_trace_event_command(const CommandContext& context);
CommandOutcome runtime_engine_set_io_log_command(const CommandContext& context);
CommandOutcome runtime_engine_set_display_command(const CommandContext& context);
CommandOutcome runtime_engine_apply_rotation_command(const CommandContext& context);
CommandOutcome runtime_engine_set_display_output_command(const CommandContext& context);
CommandOutcome runtime_engine_set_frame_command(const CommandContext& context);
CommandOutcome runtime_engine_release_topology_command(const CommandContext& context);
CommandOutcome runtime_engine_finger_drops_command(const CommandContext& context);
CommandOutcome runtime_engine_ui_state_command(const CommandContext& context);

}  // namespace vokta::lib
