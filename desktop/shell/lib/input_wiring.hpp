#pragma once
// How the raw-input users of this program meet: the mapping window's capture and the input
// probe among the managed states, the input desktop they open, their ties to the engine bridge
// and to native input, and what a destroyed window releases.
#include <memory>
#include <string_view>

#include "desktop/input/mapping_capture/capture_services.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::runtime_engine::native_loop {
class EngineBridgeState;
}

namespace vokta::lib {

// The capture's outside world in this program: the input desktop and the process's engine
// bridge (none: the motion always goes to the mapping window).
mapping_capture::CaptureServices mapping_capture_services(
    const std::shared_ptr<runtime_engine::native_loop::EngineBridgeState>& bridge);

// Registers the capture among the managed states and ties it into the raw-input exclusion.
void manage_mapping_capture(platform::window_shell::AppHandle& app);

// Registers the probe in the app state with the shell as its host; it shares the raw-input
// registry with the other users and keeps native input's probe flag current.
void manage_input_probe(platform::window_shell::AppHandle& app);

// The shell's hook for every destroyed window.
void on_window_destroyed(platform::window_shell::AppHandle& app, std::string_view label);

}  // namespace vokta::lib
