#pragma once
// The ordered shut-down on the shell's exit event: the application's exit steps, each named with
// the reason of its place (the update, the HID session and the links first, then the captures,
// the engine and the watchers), and last the log writer, so no queued line is lost. Every other
// run event is ignored.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_shell/shell.hpp"

namespace vokta::app_update {
class AppUpdateState;
}
namespace vokta::hid_session {
class HidSessionState;
}
namespace vokta::diag_session {
class DiagSessionRecorder;
}
namespace vokta::firmware_flash {
class FirmwareState;
}
namespace vokta::lan_upload {
class LanServer;
}
namespace vokta::cursor_link {
class RawTestControlServer;
class CursorLink;
}  // namespace vokta::cursor_link
namespace vokta::esp32_route {
class Esp32RouteState;
}
namespace vokta::serial_link {
class BridgeLinkRegistry;
}
namespace vokta::native_input {
class NativeInput;
}
namespace vokta::win_com {
class ComWorker;
}

namespace vokta::lib {

class ExitSequence {
public:
    // Steps run in the order they were added; each handles its own failures.
    void add(std::string name, std::function<void()> step);
    // Runs every step once; later calls do nothing.
    void run();
    bool finished() const { return finished_; }

private:
    struct Step {
        std::string name;
        std::function<void()> run;
    };
    std::vector<Step> steps_;
    bool finished_ = false;
};

void on_run_event(platform::window_shell::AppHandle& app, platform::window_shell::RunEvent event,
                  ExitSequence& exit_sequence);

// What the application's exit steps stop, as the start made it. The mapping capture, the engine,
// the device watcher, the rejected-device refresh and the input probe are found in the managed
// states when their step runs.
struct ExitParts {
    std::shared_ptr<app_update::AppUpdateState> app_update;
    std::shared_ptr<hid_session::HidSessionState> hid;
    std::shared_ptr<diag_session::DiagSessionRecorder> recorder;
    std::shared_ptr<firmware_flash::FirmwareState> firmware;
    std::shared_ptr<lan_upload::LanServer> lan_server;
    std::shared_ptr<cursor_link::RawTestControlServer> raw_test_control;
    std::shared_ptr<cursor_link::CursorLink> phone_link;
    std::shared_ptr<esp32_route::Esp32RouteState> esp32_route;
    std::shared_ptr<serial_link::BridgeLinkRegistry> serial_links;
    std::shared_ptr<native_input::NativeInput> native;
    std::shared_ptr<platform::window_shell::StateRegistry> states;
    std::shared_ptr<win_com::ComWorker> com_worker;
};

// Adds the application's exit steps to the sequence, in their order, the log flush last.
void add_exit_steps(ExitSequence& exit_sequence, const ExitParts& parts);

}  // namespace vokta::lib
