#pragma once
// The engine bridge's view of this program: window events through the window shell, the HID
// session state's touch and pointer paths, the native input worker for capture and its counters,
// and the bridge services that start either engine path with them.
#include <memory>

#include "desktop/runtime_engine/native_loop/engine_bridge.hpp"
#include "desktop/runtime_engine/router/engine_app.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::lib {

// Emits while the shell's managed states live; later emissions fail with "window shell stopped".
std::shared_ptr<runtime_engine::router::EngineApp> shell_engine_app(platform::window_shell::AppHandle& app);

runtime_engine::native_loop::EngineBridgeServices engine_bridge_services(platform::window_shell::AppHandle& app);

// Registers the process's engine bridge among the managed states.
void manage_engine_bridge(platform::window_shell::AppHandle& app);

// The exit sequence's engine steps: motion cancelled (a native engine stopped without waiting),
// then the engine stopped and every engine thread joined.
void stop_engine_at_exit(platform::window_shell::StateRegistry& states);

}  // namespace vokta::lib
