#include "desktop/shell/lib/setup.hpp"

#include <chrono>

#include "common/log/log.hpp"
#include "common/time.hpp"
#include "desktop/base/commands/diag_events.hpp"
#include "desktop/bridge/esp32_route/route_commands.hpp"
#include "desktop/bridge/firmware_flash/firmware_flash.hpp"
#include "desktop/cursor_link/bridge_attachment.hpp"
#include "desktop/cursor_link/control_server.hpp"
#include "desktop/cursor_link/route_switch.hpp"
#include "desktop/drivers/helper/helper_status.hpp"
#include "desktop/lan/firewall/firewall_state.hpp"
#include "desktop/lan/services/lan_network_host.hpp"
#include "desktop/lan/services/lan_network_state.hpp"
#include "desktop/shell/lib/diag_phone_link.hpp"
#include "desktop/shell/lib/engine_ports.hpp"
#include "desktop/shell/lib/input_wiring.hpp"
#include "desktop/shell/lib/lan_wiring.hpp"
#include "desktop/usb/devices/bridge_link_route.hpp"
#include "desktop/usb/devices/device_sources.hpp"
#include "desktop/usb/rejected_devices/rejected_device_state.hpp"

namespace vokta::lib {

void log_server_start(const std::expected<std::uint16_t, std::string>& started, std::string_view listening,
                      std::string_view failed) {
    if (started) {
        VOKTA_LOG_INFO(kLogTarget, std::string(listening) + std::to_string(*started));
    } else {
        VOKTA_LOG_WARN(kLogTarget, std::string(failed) + started.error());
    }
}

namespace {

// A milestone of one step of the hook, with how long that step took.
void log_setup_step(std::string_view message, std::chrono::steady_clock::time_point step_start) {
    VOKTA_LOG_INFO(kLogTarget, message, {"step_ms", common::elapsed_ms(step_start, std::chrono::steady_clock::now())});
}

// The stored list first, so the first snapshots mark rejected phones before the service answers;
// the periodic refresh then runs on its own thread.
void start_rejected_devices(platform::window_shell::AppHandle& app, const SetupInputs& inputs) {
    const auto step = std::chrono::steady_clock::now();
    rejected_devices::StateParts parts;
    parts.file = inputs.rejected_devices_file;
    parts.fetch = rejected_devices::cloud_fetch(inputs.api_client);
    if (auto store = app.state().get<devices::RejectedDeviceStore>()) {
        parts.store = std::move(store);
    } else {
        app.state().manage(parts.store);
    }
    const auto state = rejected_devices::RejectedDeviceState::load(std::move(parts));
    app.state().manage(state);
    state->start_refresh_loop();
    log_setup_step("boot: rejected devices loaded", step);
}

// A data-route change reaches the cursor link, which hides the phone's cursor on the old route.
class CursorRouteObserver final : public esp32_route::RouteChangeObserver {
public:
    CursorRouteObserver(std::shared_ptr<cursor_link::CursorLinkState> state, platform::window_shell::AppHandle& app)
        : state_(std::move(state)), app_(app) {}
    void on_route_policy_changed(app_link::DataRoute route, std::uint64_t generation) override {
        cursor_link::on_route_policy_changed(*state_, app_, route == app_link::DataRoute::Esp32Usb, generation);
    }

private:
    const std::shared_ptr<cursor_link::CursorLinkState> state_;
    platform::window_shell::AppHandle& app_;
};

// The stored choice, one scan (whose network list starts the COM thread), then the state the
// LAN server, the firewall check and the cursor link read the advertised interface from.
void start_lan_selection(platform::window_shell::AppHandle& app, const SetupInputs& inputs) {
    const auto step = std::chrono::steady_clock::now();
    app.state().manage(inputs.com_worker);
    const auto selection = lan_network::load_persisted_selection(inputs.lan_selection_file,
                                                                 lan_network::host_scan_sources(inputs.com_worker));
    (void)lan_network::scan_candidates(*selection);
    app.state().manage(selection);
    log_setup_step("boot: lan interface selected", step);
    // Empty until the first preflight; its repair capability follows the helper's status answer.
    app.state().manage(std::make_shared<firewall::FirewallState>(firewall::host_firewall_services(inputs.com_worker)));
}

// Helper status, whose answer says whether the firewall check may offer a repair.
void check_helper(platform::window_shell::AppHandle& app) {
    const auto helper = app.state().get<helper::DriverHelperState>();
    const auto capabilities = app.state().get<helper::HelperCapabilities>();
    if (!helper || !capabilities) {
        return;
    }
    helper::check_helper_status(*helper, *capabilities);
    if (const auto firewall = app.state().get<firewall::FirewallState>()) {
        firewall->set_repair_capability(capabilities->firewall_repair.load(std::memory_order_acquire));
    }
}

}  // namespace

// The steps in their order: LAN choice and firewall state, rejected devices, helper status, the
// LAN server, the cursor link with the bridge's links, the raw-test control, the watcher, the
// start-up record. A step's milestone is logged only when it did what it says.
void setup(platform::window_shell::AppHandle& app, const SetupInputs& inputs, BootWatchdog& watchdog) {
    const auto entered = std::chrono::steady_clock::now();
    VOKTA_LOG_INFO(kLogTarget, "boot: setup hook entered", {"elapsed_ms", common::elapsed_ms(inputs.start, entered)});

    if (inputs.com_worker) {
        start_lan_selection(app, inputs);
    }
    start_rejected_devices(app, inputs);
    check_helper(app);
    // Before the cursor link, which advertises its port to the phone app.
    std::optional<std::uint16_t> upload_port;
    if (inputs.lan_server) {
        const auto step = std::chrono::steady_clock::now();
        upload_port = start_lan_server(app, inputs.lan_server);
        if (upload_port) log_setup_step("boot: lan-upload server started", step);
    }
    const auto cursor_step = std::chrono::steady_clock::now();
    bool cursor_socket = false;
    // Before the bridge data route is managed, so that the route finds the cursor link's hooks.
    if (inputs.phone_link) {
        if (upload_port) inputs.phone_link->state().set_upload_port(*upload_port);
        app.state().manage(inputs.phone_link->shared_state());
        app.state().manage(cursor_target_rate(inputs.phone_link->shared_state()));
        manage_pairing_offer_reset(app, inputs.phone_link->shared_state());
        app.state().manage(inputs.phone_link);
        app.state().manage<framed_bulk::UsbLinkHooks>(
            std::make_shared<cursor_link::CursorLinkHooks>(inputs.phone_link, app));
        app.state().manage<esp32_route::RouteChangeObserver>(
            std::make_shared<CursorRouteObserver>(inputs.phone_link->shared_state(), app));
        const auto started = inputs.phone_link->start_udp(app);
        cursor_socket = started.has_value();
        log_server_start(started, "cursor-link socket listening on 0.0.0.0:", "cursor-link socket failed to start: ");
    }
    if (inputs.serial_links) {
        app.state().manage(inputs.serial_links);
        devices::BridgeLinkRouteParts bridge_route;
        bridge_route.registry = inputs.serial_links;
        // While a flash has the bridge's port, the watcher picks no port for the data route.
        if (const auto firmware = app.state().get<firmware_flash::FirmwareState>()) {
            bridge_route.flashing = [firmware] { return firmware->in_progress(); };
        }
        if (inputs.esp32_route) {
            const auto step = std::chrono::steady_clock::now();
            esp32_route::manage_esp32_route(app, inputs.esp32_route);
            bridge_route.route_step = [route = inputs.esp32_route](const std::optional<std::string>& port) {
                route->step(port);
            };
            log_setup_step("boot: esp32 data route ready", step);
        }
        app.state().manage<devices::BridgeRoute>(std::make_shared<devices::BridgeLinkRoute>(std::move(bridge_route)));
    }
    if (inputs.raw_test_control) {
        app.state().manage(inputs.raw_test_control);
        log_server_start(inputs.raw_test_control->start(), "Ruzadi raw-test control listening on 127.0.0.1:",
                         "Ruzadi raw-test control failed to start: ");
    }
    if (cursor_socket) {
        log_setup_step("boot: cursor-link socket started", cursor_step);
    }
    devices::start_device_watcher(app);
    manage_engine_bridge(app);
    manage_input_probe(app);
    manage_mapping_capture(app);

    (void)app.emit(commands::kDiagEvent, vokta_pal::usb_event_json(boot_record()));

    watchdog.start(app);

    const auto now = std::chrono::steady_clock::now();
    VOKTA_LOG_INFO(kLogTarget, "boot: setup hook complete", {"setup_ms", common::elapsed_ms(entered, now)},
                   {"total_ms", common::elapsed_ms(inputs.start, now)});
}

}  // namespace vokta::lib
