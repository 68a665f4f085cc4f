#include "desktop/shell/lib/command_registry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/base/commands/command_table.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"

namespace vokta::lib {
namespace {

using commands::CommandKind;
using commands::CommandName;
using commands::find_command_name;
using commands::testing::FakeApp;
using commands::testing::recorded_call;

TEST(CommandRegistry, MergesEveryModulesEntriesWithoutAFault) {
    const auto checked = check_command_entries();
    EXPECT_TRUE(checked) << checked.error();
}

TEST(CommandRegistry, RegisteredEntriesAreTableRowsOfTheSameKind) {
    std::vector<std::string_view> registered;
    for (const auto& entry : command_entries()) {
        const CommandName* row = find_command_name(entry.name);
        ASSERT_NE(row, nullptr) << entry.name;
        EXPECT_EQ(row->kind, entry.kind) << entry.name;
        registered.push_back(entry.name);
    }
    // The shell's own commands; the others answer "not found" until their owners register them.
    EXPECT_THAT(
        registered,
        ::testing::ElementsAre(
            "activate_aoa", "aiming_debug_log", "app_update_check", "app_update_download", "app_version",
            "auth_bind_email", "auth_change_password", "auth_login_email", "auth_login_username", "auth_logout",
            "auth_password_reset_confirm", "auth_password_reset_request", "auth_register_email",
            "auth_register_username", "auth_send_email_code", "auth_set_password", "basemap_cached_image",
            "basemap_delete", "basemap_download_url", "basemap_thumbnail_url", "basemap_upload", "basemaps_list",
            "ch340_driver_status", "ch340_install_driver", "ch340_installer_available", "check_aoa_support",
            "clear_temp_logs", "connection_intent_set", "core_info", "cursor_link_capabilities",
            "cursor_link_cursor_context", "cursor_link_device", "cursor_link_display_state", "cursor_link_hide",
            "cursor_link_raw_test_begin", "cursor_link_raw_test_end", "cursor_link_raw_test_set_orientation",
            "cursor_link_raw_test_status", "cursor_link_raw_test_sweep", "cursor_link_raw_test_sweep_cancel",
            "cursor_link_raw_test_tap", "cursor_link_rotation", "cursor_link_send", "cursor_link_start",
            "cursor_link_status", "cursor_link_stop", "cursor_link_trusted", "cursor_link_unpair",
            "cursor_stream_start", "cursor_stream_stop", "cursor_stream_tap_flash", "data_link_status",
            "data_route_policy", "device_snapshot", "diag_note_cursor_census", "diag_session_replay",
            "diagnostics_export", "diagnostics_journal", "driver_cleanup_temp_drivers", "driver_helper_bind",
            "driver_helper_inspect", "driver_helper_restore", "driver_list_recovery_points", "driver_list_temp_drivers",
            "driver_resolve_install_plan", "driver_subscribe_notification", "enumerate_devices", "esp32_get_name",
            "esp32_get_profile", "esp32_probe", "esp32_route_retry_now", "esp32_route_status",
            "esp32_serial_diagnostics", "esp32_set_load_clamp", "esp32_set_name", "esp32_set_profile",
            "esp32_set_write_window_log", "feedback_diagnose_usb", "feedback_upload_logs",
            "feedback_upload_usb_diagnose", "firewall_preflight", "firewall_repair", "firewall_repair_plan",
            "firmware_available", "firmware_bundle_report", "firmware_bundled_version", "firmware_flash",
            "hid_send_key", "hid_send_mouse", "hid_send_touch", "hid_serial_ports", "hid_serial_ports_detail",
            "hid_session_start", "hid_session_stop", "lan_app_install_info", "lan_ios_check_start",
            "lan_ios_check_stop", "lan_network_candidates", "lan_network_select", "lan_upload_start", "lan_upload_stop",
            "local_profile_read", "local_profile_write", "mapping_native_capture_start",
            "mapping_native_capture_status", "mapping_native_capture_stop", "mapping_window_close",
            "mapping_window_open", "mapping_window_resize", "native_probe_start", "native_probe_stats",
            "native_probe_stop", "native_probe_window_open", "panel_turn_forget", "panel_turn_get",
            "platform_capabilities", "profile_create", "profile_delete", "profile_duplicate", "profile_get",
            "profile_save", "profile_share_code_create", "profile_share_code_redeem", "profile_share_code_refresh",
            "profile_share_code_revoke", "profile_share_codes_list", "profile_share_codes_mine",
            "profile_share_codes_redeemed", "profile_template_get", "profile_template_import", "profile_templates_list",
            "profiles_list", "qr_code_svg", "rejected_devices_refresh", "remote_image_cached",
            "runtime_engine_apply_rotation", "runtime_engine_cursor_pos", "runtime_engine_cursor_tap",
            "runtime_engine_finger_drops", "runtime_engine_key", "runtime_engine_load", "runtime_engine_release",
            "runtime_engine_release_topology", "runtime_engine_request_capture", "runtime_engine_set_display",
            "runtime_engine_set_display_output", "runtime_engine_set_frame", "runtime_engine_set_io_log",
            "runtime_engine_set_orientation", "runtime_engine_set_pointer", "runtime_engine_set_trails",
            "runtime_engine_set_transform", "runtime_engine_start", "runtime_engine_stop", "runtime_engine_trace_event",
            "runtime_engine_trail_stream", "runtime_engine_ui_state", "runtime_engine_wheel", "runtime_input_status",
            "runtime_perf_log", "runtime_set_raw_input_coalesce", "runtime_set_raw_input_overlay",
            "server_app_install_info", "session_bootstrap", "session_current", "session_ensure", "session_me",
            "temp_log_storage_stats", "test_hid_keyboard"));
}

TEST(CommandRegistry, TheShellCommandsAnswerFromTheRealTable) {
    FakeApp app;
    auto recorded = recorded_call("app_version", *json::parse(R"({"ignored":true})"), "mapping");
    EXPECT_TRUE(dispatch_command(app, std::move(recorded.call)));
    EXPECT_EQ(recorded.answer->get(), (std::pair<bool, std::string>{true, R"("0.10.3100")"}));
    auto unknown = recorded_call("no_such_command", *json::parse("{}"));
    EXPECT_FALSE(dispatch_command(app, std::move(unknown.call)));
}

}  // namespace
}  // namespace vokta::lib
