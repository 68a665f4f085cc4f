#pragma once
// The web app's handles on the mapping window and its mouse capture, the capture's managed state
// with its ties to the engine and the other raw-input users, and the handling of destroyed windows.
#include "desktop/lib/command_args.hpp"
#include "desktop/mapping_capture/capture_services.hpp"

namespace vokta::runtime_engine::native_loop {
class EngineBridgeState;
}

namespace vokta::lib {

CommandOutcome mapping_window_open_command(const CommandContext& context);
CommandOutcome mapping_window_resize_command(const CommandContext& context);
CommandOutcome mapping_window_close_command(const CommandContext& context);
CommandOutcome mapping_native_capture_start_command(const CommandContext& context);
CommandOutcome mapping_native_capture_stop_command(const CommandContext& context);
CommandOutcome mapping_native_capture_status_command(const CommandContext& context);

// The capture's outside world in this program: the X display and the process's engine bridge
// (none: the motion always goes to the mapping window).
mapping_capture::CaptureServices mapping_capture_services(
    const std::shared_ptr<runtime_engine::native_loop::EngineBridgeState>& bridge);

// Registers the capture among the managed states and ties it into the raw-input exclusion.
void manage_mapping_capture(shell::AppHandle& app);

// The shell's hook for every destroyed window.
void on_window_destroyed(shell::AppHandle& app, std::string_view label);

}  // namespace vokta::lib
