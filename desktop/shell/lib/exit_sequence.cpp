#include "desktop/shell/lib/exit_sequence.hpp"

#include "common/log/log.hpp"
#include "desktop/account/app_update/app_update_state.hpp"
#include "desktop/bridge/esp32_route/esp32_route.hpp"
#include "desktop/bridge/firmware_flash/firmware_flash.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/cursor_link/control_server.hpp"
#include "desktop/cursor_link/cursor_link.hpp"
#include "desktop/cursor_link/cursor_stream.hpp"
#include "desktop/cursor_link/sweep_run.hpp"
#include "desktop/diagnostics/diag_session/session_recorder.hpp"
#include "desktop/diagnostics/trail_stream/trail_server.hpp"
#include "desktop/input/input_probe/native_capture_probe.hpp"
#include "desktop/input/mapping_capture/mapping_native_capture.hpp"
#include "desktop/input/native_input/native_input.hpp"
#include "desktop/lan/services/com_worker.hpp"
#include "desktop/lan/services/lan_server.hpp"
#include "desktop/shell/lib/boot.hpp"
#include "desktop/shell/lib/engine_ports.hpp"
#include "desktop/usb/devices/device_watcher.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "desktop/usb/rejected_devices/rejected_device_state.hpp"

namespace vokta::lib {

void ExitSequence::add(std::string name, std::function<void()> step) {
    steps_.push_back(Step{std::move(name), std::move(step)});
}

void ExitSequence::run() {
    if (finished_) {
        return;
    }
    finished_ = true;
    VOKTA_LOG_INFO(kLogTarget, "exit: stopping workers", {"steps", steps_.size()});
    for (const auto& step : steps_) {
        VOKTA_LOG_DEBUG(kLogTarget, "exit step", {"step", step.name});
        step.run();
    }
}

void on_run_event(platform::window_shell::AppHandle&, platform::window_shell::RunEvent event,
                  ExitSequence& exit_sequence) {
    if (event == platform::window_shell::RunEvent::Exit) {
        exit_sequence.run();
    }
}

void add_exit_steps(ExitSequence& exit_sequence, const ExitParts& parts) {
    const auto& app_update = parts.app_update;
    const auto& hid = parts.hid;
    const auto& recorder = parts.recorder;
    const auto& firmware = parts.firmware;
    const auto& lan_server = parts.lan_server;
    const auto& raw_test_control = parts.raw_test_control;
    const auto& phone_link = parts.phone_link;
    const auto& esp32_route = parts.esp32_route;
    const auto& serial_links = parts.serial_links;
    const auto& native = parts.native;
    const auto& states = parts.states;
    const auto& com_worker = parts.com_worker;
    // Exit steps in their order; each module adds its own in place.
    // First, so that a download's own stop of the HID session never races the one below.
    exit_sequence.add("stop the update download", [app_update] { app_update->shut_down(); });
    exit_sequence.add("stop the HID session", [hid] { hid->stop_from_lifecycle(); });
    // A run the HID session left open ends here, its sampler joined.
    exit_sequence.add("stop the session recorder", [recorder] { recorder->stop(); });
    // Before the link closes: a running flash may still take the bridge port back.
    exit_sequence.add("stop the firmware flash", [firmware] { firmware->shut_down(); });
    // No phone request is served past this point; the request threads are joined.
    exit_sequence.add("stop the LAN upload server", [lan_server] { lan_server->stop(); });
    // Its receive thread ends before the bridge route that also hands it messages.
    // Its command may wait on the phone, whose messages the cursor link still takes meanwhile.
    exit_sequence.add("stop the raw-test control", [raw_test_control] { raw_test_control->stop(); });
    // A running self-test sweep stops before its next point; the stream's end below joins it.
    exit_sequence.add("stop the self-test sweep",
                      [phone_link] { cursor_link::cancel_running_sweep(phone_link->state()); });
    // The stream's hide packets leave through the socket, so the stream ends first.
    exit_sequence.add("stop the cursor stream",
                      [phone_link] { cursor_link::cursor_stream::shut_down(phone_link->state()); });
    exit_sequence.add("stop the cursor link", [phone_link] { phone_link->stop_receiving(); });
    // The route's reader ends before the link it reads goes.
    exit_sequence.add("stop the bridge data route", [esp32_route] { esp32_route->shut_down(); });
    // After the HID session, its last user: the link's reader and writer threads are joined.
    exit_sequence.add("close the bridge link", [serial_links] { serial_link::close_active(*serial_links); });
    exit_sequence.add("release the mapping capture", [states] {
        if (auto capture = states->get<mapping_capture::MappingNativeCapture>()) capture->force_release("app-exit");
    });
    exit_sequence.add("release native input", [native] { native->force_release("app-exit"); });
    exit_sequence.add("stop the engine", [states] { stop_engine_at_exit(*states); });
    // After the engine, which publishes the frames; its sender writes the perf log a last time.
    exit_sequence.add("stop the trail stream", [] { trail_stream::shut_down(); });
    exit_sequence.add("stop the device watcher", [states] {
        if (auto watcher = states->get<devices::WatcherThread>()) watcher->stop();
    });
    // After the watcher, the list's last reader: the refresh threads are joined.
    exit_sequence.add("stop the rejected-device refresh", [states] {
        if (auto rejected = states->get<rejected_devices::RejectedDeviceState>()) rejected->shut_down();
    });
    exit_sequence.add("release the input probe", [states] {
        if (auto probe = states->get<input_probe::NativeCaptureProbe>()) probe->force_release();
    });
    // Last of the workers: any of the steps above may still wait for an interface scan.
    exit_sequence.add("stop the COM worker", [com_worker] { com_worker->shut_down(); });
    exit_sequence.add("flush the log writer", [] { log::flush(); });
}

}  // namespace vokta::lib
