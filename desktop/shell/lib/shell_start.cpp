#include "desktop/shell/lib/shell_start.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <expected>
#include <optional>
#include <string>
#include <memory>

#include "common/build_info.hpp"
#include "common/exception_text.hpp"
#include "common/log/log.hpp"
#include "core/api/client.hpp"
#include "desktop/account/app_update/app_update_state.hpp"
#include "desktop/base/commands/app_data_dir.hpp"
#include "desktop/base/commands/async_runtime.hpp"
#include "desktop/base/commands/local_data_dir.hpp"
#include "desktop/bridge/esp32_route/data_route_policy.hpp"
#include "desktop/bridge/esp32_route/esp32_route.hpp"
#include "desktop/bridge/firmware_flash/firmware_flash.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/cursor_link/bundled_app.hpp"
#include "desktop/cursor_link/control_server.hpp"
#include "desktop/cursor_link/cursor_link.hpp"
#include "desktop/diagnostics/diag_session/session_recorder.hpp"
#include "desktop/diagnostics/io_trace/io_trace_shared.hpp"
#include "desktop/diagnostics/io_trace/serial_write_trace.hpp"
#include "desktop/diagnostics/runtime_perf/perf_log.hpp"
#include "desktop/drivers/helper/helper_status.hpp"
#include "desktop/input/mapping_window/mapping_window.hpp"
#include "desktop/input/native_input/native_input.hpp"
#include "desktop/lan/services/lan_network_file.hpp"
#include "desktop/runtime_engine/engine_bridge/native_target.hpp"
#include "desktop/runtime_engine/native_loop/engine_bridge.hpp"
#include "desktop/shell/lib/command_registry.hpp"
#include "desktop/shell/lib/bridge_wiring.hpp"
#include "desktop/shell/lib/diag_phone_link.hpp"
#include "desktop/shell/lib/input_wiring.hpp"
#include "desktop/shell/lib/lan_wiring.hpp"
#include "desktop/shell/lib/raw_test_wiring.hpp"
#include "desktop/shell/lib/setup.hpp"
#include "desktop/shell/lib/shell_config.hpp"
#include "desktop/usb/bridge_board/bridge_probe.hpp"
#include "desktop/usb/bridge_board/serial_ports.hpp"
#include "desktop/usb/devices/activation_journal.hpp"
#include "desktop/usb/devices/driver_journal_activations.hpp"
#include "desktop/usb/devices/rejected_index.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "desktop/usb/hid_session/serial_opener.hpp"
#include "desktop/usb/hid_stream/report_stream.hpp"
#include "desktop/usb/rejected_devices/rejected_device_state.hpp"
#include "platform/credentials/credential_store.hpp"
#include "platform/data_protection/data_protection.hpp"
#include "platform/installer_launch.hpp"
#include "platform/known_folders.hpp"
#include "platform/native_input_desktop.hpp"
#include "platform/overlay_windows.hpp"
#include "platform/sized_thread.hpp"

namespace vokta::lib {

namespace ws = platform::window_shell;

std::expected<ws::ShellConfig, std::string> build_config_on_start_thread(
    const std::function<std::expected<ws::ShellConfig, std::string>()>& build) {
    std::optional<std::expected<ws::ShellConfig, std::string>> built;
    // An exception must not leave the thread, where it would abort the process; it comes back
    // here as the build's failure.
    std::optional<std::string> thrown;  // the text of what the build threw
    constexpr std::size_t kStackBytes = 8 * 1024 * 1024;
    const auto guarded = [&] {
        try {
            built = build();
        } catch (...) {
            thrown = common::current_exception_text();
        }
    };
    if (auto ran = platform::run_on_sized_thread(kStackBytes, guarded); !ran) {
        return std::unexpected(ran.error().code != 0 && ran.error().text.starts_with("unable")
                                   ? std::string("unable to create thread with 8MiB stack")
                                   : ran.error().text);
    }
    if (thrown) {
        VOKTA_LOG_ERROR(kLogTarget, "generated configuration threw during creation", {"error", *thrown});
        return std::unexpected(std::move(*thrown));
    }
    return std::move(*built);
}

namespace {

cursor_link::LinkServices cursor_link_services(const ShellStart& start,
                                               const std::shared_ptr<esp32_route::Esp32RouteState>& route,
                                               const std::weak_ptr<ws::StateRegistry>& states) {
    cursor_link::LinkServices services;
    services.files.app_data_dir = start.paths.app_data;
    services.files.protection = platform::data_protection::user_data_protection(
        platform::credentials::os_credential_store(), platform::system_random(), std::string(kAppIdentifier));
    services.note_peer_traffic = [route](std::uint64_t generation) { route->note_peer_traffic(generation); };
    services.bundled_app_version = [] { return cursor_link::installed_bundled_app_version(); };
    // Offers name the LAN interface the selection advertises, once the setup hook registered it.
    use_lan_services(services, states);
    use_usb_image_ingest(services, start.api_client);
    return services;
}

// The flash's part of the USB side: the session stopped before the port goes, the port census in
// the log, and the bridge probed on the flashed port once the link holds it again.
firmware_flash::FlashServices flash_services(const std::shared_ptr<hid_session::HidSessionState>& hid) {
    firmware_flash::FlashServices services;
    services.stop_hid_session = [hid] { (void)hid->stop_from_lifecycle(); };
    services.log_serial_ports = [](std::string_view context) { bridge_board::log_serial_ports(context); };
    services.reprobe_bridge =
        [](serial_link::BridgeLinkRegistry& registry, std::string_view port,
           std::chrono::seconds handshake_wait) -> std::expected<firmware_flash::ReprobedBridge, std::string> {
        const auto probed = bridge_board::probe_bridge(registry, port, handshake_wait);
        if (!probed) {
            return std::unexpected(probed.error());
        }
        if (probed->status == bridge_board::BridgeStatus::no_handshake) {
            return std::unexpected(std::string("no_handshake"));
        }
        return firmware_flash::ReprobedBridge{probed->fw_proto, probed->supports_app_link};
    };
    return services;
}

}  // namespace

int run_window_shell(ShellStart& start) {
    // Every module's commands in one table; a fault there is a build fault and stops the start.
    if (auto checked = check_command_entries(); !checked) {
        std::fprintf(stderr, "command table: %s\n", checked.error().c_str());
        log::flush();
        return kFatalStartExitCode;
    }
    auto config = build_config_on_start_thread([&] {
        return shell_config(start.paths,
                            std::shared_ptr<const AssetTable>(std::shared_ptr<void>(), &embedded_web_app()));
    });
    if (!config) {
        std::fprintf(stderr, "generated configuration failed during creation: %s\n", config.error().c_str());
        log::flush();
        return kFatalStartExitCode;
    }

    auto states = std::make_shared<ws::StateRegistry>();
    auto runtime = std::make_shared<commands::AsyncRuntime>();
    states->manage(runtime);
    if (start.api_client) {
        states->manage(start.api_client);
    }
    // Native input reads the X display of the windows; it finds the mapping window through the
    // shell once the loop runs and the window is open.
    const auto shell_slot = std::make_shared<std::atomic<ws::AppHandle*>>(nullptr);
    const auto native = std::make_shared<native_input::NativeInput>(
        runtime_engine::engine_bridge::native_target(),
        [](platform::RawInputSink& sink) { return platform::open_input_desktop(sink); },
        [shell_slot]() -> std::optional<platform::WindowId> {
            ws::AppHandle* app = shell_slot->load();
            if (app == nullptr || !app->has_window(mapping_window::mapping_label)) {
                return std::nullopt;
            }
            const auto window = app->native_window(mapping_window::mapping_label);
            return window ? std::optional<platform::WindowId>(*window) : std::nullopt;
        },
        native_input::start_limit, [] { return platform::open_overlay_windows(); });
    states->manage(native);
    // The two perf logs, each opening its file at its first line.
    const auto runtime_perf_log = std::make_shared<runtime_perf::RuntimePerfLog>(start.paths.app_data);
    states->manage(runtime_perf_log);
    states->manage(std::make_shared<runtime_perf::AimingDebugLog>(start.paths.app_data));
    // The I/O trace's folder, for the first engine build that starts its writer.
    states->manage(std::make_shared<io_trace::TraceFolder>(io_trace::trace_folder(start.paths.app_data)));
    // The bridge's serial links: none open until a user of the bridge asks for its port. Their
    // writers hand traced batches to the I/O trace while it records.
    const auto serial_links = std::make_shared<serial_link::BridgeLinkRegistry>(bridge_link_environment());
    // One recorded serial-link session per HID session, started and stopped by the session.
    diag_session::RecorderServices recorder_services;
    recorder_services.links = serial_links;
    recorder_services.app_data = start.paths.app_data;
    recorder_services.app_version = std::string(common::kAppVersion);
    recorder_services.phone = phone_diagnostics(states);
    const auto recorder = std::make_shared<diag_session::DiagSessionRecorder>(std::move(recorder_services));
    states->manage(recorder);
    // The log upload describes the phone the cursor link reports.
    states->manage(std::make_shared<feedback::FeedbackServices>(feedback_services(states)));
    // The data route to the phone app over those links: idle until the device watcher steps it.
    const auto esp32_route = std::make_shared<esp32_route::Esp32RouteState>(serial_links, nullptr);
    // The one HID session: events go to the windows once the shell runs, and every session
    // start or stop is told to a running engine.
    hid_session::SessionServices hid_services;
    hid_services.usb_backend = start.usb_backend;
    hid_services.open_serial = hid_session::serial_opener(serial_links);
    hid_services.open_stream = hid_stream::stream_opener();
    hid_services.diag_start = [recorder](std::string_view transport, const std::optional<std::string>& port) {
        recorder->start(transport, port);
    };
    hid_services.diag_stop = [recorder] { recorder->stop(); };
    hid_services.append_perf_line = [runtime_perf_log](std::string_view line) {
        return runtime_perf_log->append_line(line);
    };
    hid_services.emit_event = [shell_slot](std::string_view name,
                                           const json::Value& payload) -> std::optional<std::string> {
        ws::AppHandle* app = shell_slot->load();
        if (app == nullptr) {
            return std::string("window shell not running");
        }
        if (auto sent = app->emit(name, json::to_string(payload)); !sent) {
            return sent.error().text;
        }
        return std::nullopt;
    };
    const std::weak_ptr<ws::StateRegistry> weak_states = states;
    hid_services.session_changed = [weak_states] {
        if (const auto registry = weak_states.lock()) {
            if (auto bridge = registry->get<runtime_engine::native_loop::EngineBridgeState>()) {
                bridge->push_session_event();
            }
        }
    };
    const auto hid = std::make_shared<hid_session::HidSessionState>(std::move(hid_services));
    states->manage(hid);
    // The same USB layer for the USB diagnosis, which lists devices beside the session and the watcher.
    if (start.usb_backend) states->manage(start.usb_backend);
    // The user's data route (LAN at start) and the rejected-device list (empty until loaded).
    states->manage(std::make_shared<esp32_route::DataRoutePolicyState>());
    states->manage(std::make_shared<devices::RejectedDeviceStore>());
    // The driver journal for its commands, and as the journal of the accessory activations.
    if (start.driver_journal) {
        states->manage(start.driver_journal);
        states->manage<devices::ActivationJournal>(devices::activation_journal(start.driver_journal));
    }
    // The driver helper's search, its path once found, and what its status answer offers.
    states->manage(std::make_shared<helper::DriverHelperState>(helper::process_helper_search()));
    states->manage(std::make_shared<helper::HelperCapabilities>());
    // No flash runs until the web app asks for one.
    auto flash = flash_services(hid);
    flash.work_folder = start.paths.work_folder;
    // The data route lets go of the bridge's port before the tool takes it.
    flash.close_data_route = [esp32_route] { esp32_route->close(); };
    const auto firmware = std::make_shared<firmware_flash::FirmwareState>(std::move(flash));
    states->manage(firmware);

    // The application data folder of the diagnostic folders' statistics, clearing and bundles.
    states->manage(std::make_shared<commands::AppDataDir>(commands::AppDataDir{
        start.paths.app_data ? std::expected<std::filesystem::path, std::string>(*start.paths.app_data)
                             : std::unexpected(std::string("the roaming application data folder is unknown"))}));
    // The image caches' folder: com.merzo.vokta in the local application data, made on first write.
    const auto local_data = platform::local_app_data();
    states->manage(std::make_shared<commands::LocalDataDir>(commands::LocalDataDir{
        local_data ? std::expected<std::filesystem::path, std::string>(*local_data / kAppIdentifier)
                   : std::unexpected(std::string("the local application data folder is unknown"))}));
    // The application's update: an installer downloaded into a folder of the user's own and
    // launched, after which the HID session stops and the application exits.
    const auto app_update = std::make_shared<app_update::AppUpdateState>(app_update::UpdateServices{
        .launch = &platform::launch_installer,
        .stop_hid_session = [hid] { hid->stop_from_lifecycle(); },
        .work_folder = start.paths.work_folder,
    });
    states->manage(app_update);

    // The link to the phone app: the setup hook starts its socket, and the bridge data route
    // reaches it through its hooks.
    // A raw test the link end cuts short stops its HID session.
    const auto phone_state = std::make_shared<cursor_link::CursorLinkState>(cursor_link::shared_sample_slot(),
                                                                            [hid] { hid->stop_from_lifecycle(); });
    auto phone_services = cursor_link_services(start, esp32_route, weak_states);
    phone_services.raw_test = raw_test_services(hid, serial_links, phone_state);
    // The LAN server trusts the phone the cursor link paired, read from the same files.
    const auto lan_server = make_lan_server(shell_slot, phone_services.files, start.api_client, weak_states);
    const auto phone_link = std::make_shared<cursor_link::CursorLink>(phone_state, std::move(phone_services));
    // The raw test's local control channel, started by the setup hook.
    const auto raw_test_control = std::make_shared<cursor_link::RawTestControlServer>(phone_link);
    // The one COM thread of the process; the setup hook's interface scan starts it.
    const auto com_worker = std::make_shared<win_com::ComWorker>();

    BootWatchdog watchdog;
    const SetupInputs setup_inputs{
        start.start,
        serial_links,
        esp32_route,
        rejected_devices::file_path(start.paths.app_data, start.paths.work_folder),
        start.api_client,
        phone_link,
        com_worker,
        start.paths.app_data ? std::optional(*start.paths.app_data / std::string(lan_network::selection_file_name))
                             : std::nullopt,
        lan_server,
        raw_test_control};
    add_exit_steps(start.exit_sequence, ExitParts{app_update, hid, recorder, firmware, lan_server, raw_test_control,
                                                  phone_link, esp32_route, serial_links, native, states, com_worker});

    auto shell = ws::build_shell(
        ws::ShellParts{std::move(*config), states, &dispatch_command,
                       [&, shell_slot](ws::AppHandle& app) {
                           shell_slot->store(&app);
                           setup(app, setup_inputs, watchdog);
                       },
                       &on_window_destroyed,
        // The stored secrets are read once the window is up, so that a locked keyring's unlock
        // prompt comes over it rather than before it; the cloud calls wait for them meanwhile.
                       [api_client = start.api_client](ws::AppHandle&, std::string_view label) {
                           if (api_client && label == "main") core::api::ApiClient::start_reading_secrets(api_client);
                       }});
    if (!shell) {
        std::fprintf(stderr, "error while running the application: %s\n", shell.error().text.c_str());
        log::flush();
        return kFatalStartExitCode;
    }
    const int exit_code = (*shell)->run(
        [&](ws::AppHandle& app, ws::RunEvent event) { on_run_event(app, event, start.exit_sequence); });
    shell_slot->store(nullptr);
    watchdog.cancel();
    runtime->stop();
    log::flush();
    return exit_code;
}

}  // namespace vokta::lib
