#include "desktop/shell/lib/command_registry.hpp"

#include <vector>

#include "desktop/account/app_update/app_update_commands.hpp"
#include "desktop/account/basemaps/basemap_commands.hpp"
#include "desktop/account/local_profiles/local_profile_commands.hpp"
#include "desktop/account/profiles/profile_commands.hpp"
#include "desktop/account/remote_images/remote_image_commands.hpp"
#include "desktop/account/session/auth_commands.hpp"
#include "desktop/account/session/session_commands.hpp"
#include "desktop/bridge/ch340/ch340_commands.hpp"
#include "desktop/bridge/esp32_route/route_commands.hpp"
#include "desktop/bridge/firmware/firmware_commands.hpp"
#include "desktop/bridge/firmware_flash/flash_commands.hpp"
#include "desktop/bridge/serial_status/serial_diag_commands.hpp"
#include "desktop/cursor_link/calibration_commands.hpp"
#include "desktop/cursor_link/cursor_link_commands.hpp"
#include "desktop/cursor_link/cursor_stream_commands.hpp"
#include "desktop/cursor_link/sweep_commands.hpp"
#include "desktop/diagnostics/diag_session/diag_session_commands.hpp"
#include "desktop/diagnostics/feedback/feedback_commands.hpp"
#include "desktop/diagnostics/runtime_perf/perf_log_commands.hpp"
#include "desktop/diagnostics/temp_logs/temp_logs_commands.hpp"
#include "desktop/diagnostics/trail_stream/trail_stream_commands.hpp"
#include "desktop/drivers/helper/helper_commands.hpp"
#include "desktop/drivers/journal/journal_commands.hpp"
#include "desktop/drivers/packages/install_plan_commands.hpp"
#include "desktop/input/input_probe/probe_commands.hpp"
#include "desktop/input/mapping_capture/mapping_capture_commands.hpp"
#include "desktop/input/mapping_window/mapping_window_commands.hpp"
#include "desktop/input/native_input/native_input_commands.hpp"
#include "desktop/lan/firewall/firewall_commands.hpp"
#include "desktop/lan/services/lan_network_commands.hpp"
#include "desktop/lan/services/lan_server_commands.hpp"
#include "desktop/lan/services/qr_svg_commands.hpp"
#include "desktop/runtime_engine/native_loop/engine_commands.hpp"
#include "desktop/shell/lib/shell_info.hpp"
#include "desktop/usb/bridge_board/bridge_board_commands.hpp"
#include "desktop/usb/bridge_board/serial_port_commands.hpp"
#include "desktop/usb/devices/accessory_commands.hpp"
#include "desktop/usb/devices/device_commands.hpp"
#include "desktop/usb/hid_session/hid_session_commands.hpp"
#include "desktop/usb/rejected_devices/rejected_devices_commands.hpp"

namespace vokta::lib {

namespace {

// A module that brings commands adds its entries here.
const std::expected<std::vector<commands::CommandEntry>, std::string>& merged_entries() {
    static const auto merged = commands::merge_entries({
        shell_info_command_entries(),
        esp32_route::route_command_entries(),
        app_update::app_update_command_entries(),
        basemaps::basemap_command_entries(),
        bridge_board::bridge_board_command_entries(),
        ch340::ch340_command_entries(),
        cursor_link::calibration_command_entries(),
        cursor_link::cursor_link_command_entries(),
        cursor_link::cursor_stream_command_entries(),
        cursor_link::sweep_command_entries(),
        devices::accessory_command_entries(),
        devices::device_command_entries(),
        diag_session::diag_session_command_entries(),
        journal::journal_command_entries(),
        packages::install_plan_command_entries(),
        helper::helper_command_entries(),
        firewall::firewall_command_entries(),
        firmware::firmware_command_entries(),
        firmware_flash::flash_command_entries(),
        hid_session::hid_session_command_entries(),
        bridge_board::serial_port_command_entries(),
        input_probe::probe_command_entries(),
        lan_network::lan_network_command_entries(),
        lan_upload::qr_svg_command_entries(),
        lan_upload::lan_server_command_entries(),
        mapping_capture::mapping_capture_command_entries(),
        mapping_window::mapping_window_command_entries(),
        native_input::native_input_command_entries(),
        local_profiles::local_profile_command_entries(),
        profiles::profile_command_entries(),
        profiles::share_code_command_entries(),
        profiles::template_command_entries(),
        rejected_devices::rejected_devices_command_entries(),
        remote_images::remote_image_command_entries(),
        runtime_perf::perf_log_command_entries(),
        runtime_engine::native_loop::engine_command_entries(),
        serial_status::serial_diag_command_entries(),
        session::auth_command_entries(),
        session::session_command_entries(),
        trail_stream::trail_stream_command_entries(),
        temp_logs::temp_logs_command_entries(),
        feedback::feedback_command_entries(),
    });
    return merged;
}

}  // namespace

std::span<const commands::CommandEntry> command_entries() {
    const auto& merged = merged_entries();
    return merged ? std::span<const commands::CommandEntry>(*merged) : std::span<const commands::CommandEntry>();
}

std::expected<void, std::string> check_command_entries() {
    const auto& merged = merged_entries();
    if (!merged) {
        return std::unexpected(merged.error());
    }
    return {};
}

bool dispatch_command(platform::window_shell::AppHandle& app, platform::window_shell::CommandCall call) {
    return commands::dispatch(command_entries(), app, std::move(call));
}

}  // namespace vokta::lib
