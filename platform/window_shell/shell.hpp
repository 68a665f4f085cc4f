#pragma once
// The window shell: native windows hosting the embedded web view, the command channel between
// page and native side, events, and the shell's own built-in operations. A backend per platform
// implements it (linux/: GTK 3 + WebKitGTK).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/window_shell/command.hpp"
#include "platform/window_shell/shell_config.hpp"
#include "platform/window_shell/state_registry.hpp"

namespace vokta::platform::window_shell {

enum class RunEvent {
    Ready,          // the loop runs, the configured windows exist
    ExitRequested,  // the last window closed or an exit was asked for; never prevented
    Exit,           // sent once, right before the loop ends
};

// A handle on the running shell. Every member is safe from any thread: work that belongs to the
// shell's main thread is carried over to it and, for the queries, waited for. Once the loop has
// ended, every operation fails with "window shell stopped".
class AppHandle {
public:
    virtual ~AppHandle() = default;

    virtual StateRegistry& state() = 0;
    virtual const ShellConfig& config() const = 0;

    // Events "vokta://..." with a JSON payload (its text), to every window or to one label.
    virtual Result<void> emit(std::string_view event, std::string payload_json) = 0;
    virtual Result<void> emit_to(std::string_view label, std::string_view event, std::string payload_json) = 0;

    virtual bool has_window(std::string_view label) = 0;
    virtual Result<bool> is_window_visible(std::string_view label) = 0;
    virtual Result<void> show_window(std::string_view label) = 0;
    // A window created at run time from the same web app (a label that exists already fails).
    virtual Result<void> create_window(WindowConfig window) = 0;
    virtual Result<void> close_window(std::string_view label) = 0;

    // Geometry and identity of a window, for the modules that size or capture one. A backend
    // without them answers "not supported by this window shell".
    struct PhysicalSize {
        int width = 0;
        int height = 0;
    };
    virtual Result<void> set_window_size(std::string_view label, double width, double height);  // logical
    virtual Result<void> focus_window(std::string_view label);
    virtual Result<double> window_scale_factor(std::string_view label);
    virtual Result<PhysicalSize> window_inner_size(std::string_view label);
    // The window system's id of the window's top level (an X window id on Linux).
    virtual Result<std::uint64_t> native_window(std::string_view label);

    // Ends the loop with the given exit code after the exit events.
    virtual void request_exit(int exit_code) = 0;

    // Runs the function on the shell's main thread; at once when called there.
    virtual void run_on_main_thread(std::function<void()> work) = 0;
};

// Takes the call (true) or leaves it (false: the shell answers "Command {} not found").
using CommandHandler = std::function<bool(AppHandle&, CommandCall)>;
// Called once on the main thread when the loop is ready and the configured windows exist.
using SetupHook = std::function<void(AppHandle&)>;
using RunEventHandler = std::function<void(AppHandle&, RunEvent)>;
// Called on the main thread after a window is gone, with its label; not while the shell itself
// is being torn down.
using WindowDestroyedHook = std::function<void(AppHandle&, std::string_view label)>;
// Called on the main thread each time a window comes on screen (shown after being hidden), with
// its label.
using WindowShownHook = std::function<void(AppHandle&, std::string_view label)>;

class Shell {
public:
    virtual ~Shell() = default;
    virtual AppHandle& handle() = 0;
    // Runs the event loop on the calling thread until exit; returns the exit code.
    virtual int run(RunEventHandler on_run_event) = 0;
};

struct ShellParts {
    ShellConfig config;
    std::shared_ptr<StateRegistry> states;
    CommandHandler on_command;
    SetupHook setup;
    WindowDestroyedHook on_window_destroyed;
    WindowShownHook on_window_shown;
};

// The platform's backend. Fails when there is no display or the web view cannot start.
Result<std::unique_ptr<Shell>> build_shell(ShellParts parts);

}  // namespace vokta::platform::window_shell
