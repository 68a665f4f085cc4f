#include "desktop/lib/dispatcher.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "common/utf8.hpp"
#include "desktop/lib/accessory_commands.hpp"
#include "desktop/lib/device_commands.hpp"
#include "desktop/lib/engine_commands.hpp"
#include "desktop/lib/hid_session_commands.hpp"
#include "desktop/lib/mapping_commands.hpp"
#include "desktop/lib/native_input_commands.hpp"
#include "desktop/lib/probe_commands.hpp"
#include "desktop/lib/shell_info.hpp"

namespace vokta::lib {
namespace {

constexpr auto kEntries = std::to_array<CommandEntry>({
    {"activate_aoa", CommandKind::Synchronous, &activate_aoa_command},
    {"app_version", CommandKind::Synchronous, &app_version_command},
    {"check_aoa_support", CommandKind::Synchronous, &check_aoa_support_command},
    {"connection_intent_set", CommandKind::Synchronous, &connection_intent_set_command},
    {"core_info", CommandKind::Synchronous, &core_info_command},
    {"device_snapshot", CommandKind::Synchronous, &device_snapshot_command},
    {"enumerate_devices", CommandKind::Synchronous, &enumerate_devices_command},
    {"hid_send_key", CommandKind::Synchronous, &hid_send_key_command},
    {"hid_send_mouse", CommandKind::Synchronous, &hid_send_mouse_command},
    {"hid_send_touch", CommandKind::Synchronous, &hid_send_touch_command},
    {"hid_session_start", CommandKind::Synchronous, &hid_session_start_command},
    {"hid_session_stop", CommandKind::Synchronous, &hid_session_stop_command},
    {"mapping_native_capture_start", CommandKind::Asynchronous, &mapping_native_capture_start_command},
    {"mapping_native_capture_status", CommandKind::Synchronous, &mapping_native_capture_status_command},
    {"mapping_native_capture_stop", CommandKind::Asynchronous, &mapping_native_capture_stop_command},
    {"mapping_window_close", CommandKind::Asynchronous, &mapping_window_close_command},
    {"mapping_window_open", CommandKind::Asynchronous, &mapping_window_open_command},
    {"mapping_window_resize", CommandKind::Asynchronous, &mapping_window_resize_command},
    {"native_probe_start", CommandKind::Asynchronous, &native_probe_start_command},
    {"native_probe_stats", CommandKind::Synchronous, &native_probe_stats_command},
    {"native_probe_stop", CommandKind::Asynchronous, &native_probe_stop_command},
    {"native_probe_window_open", CommandKind::Asynchronous, &native_probe_window_open_command},
    {"platform_capabilities", CommandKind::Synchronous, &platform_capabilities_command},
    {"runtime_engine_apply_rotation", CommandKind::Synchronous, &runtime_engine_apply_rotation_command},
    {"runtime_engine_cursor_pos", CommandKind::Synchronous, &runtime_engine_cursor_pos_command},
    {"runtime_engine_cursor_tap", CommandKind::Synchronous, &runtime_engine_cursor_tap_command},
    {"runtime_engine_finger_drops", CommandKind::Synchronous, &runtime_engine_finger_drops_command},
    {"runtime_engine_key", CommandKind::Synchronous, &runtime_engine_key_command},
    {"runtime_engine_load", CommandKind::Synchronous, &runtime_engine_load_command},
    {"runtime_engine_release", CommandKind::Synchronous, &runtime_engine_release_command},
    {"runtime_engine_release_topology", CommandKind::Synchronous, &runtime_engine_release_topology_command},
    {"runtime_engine_request_capture", CommandKind::Synchronous, &runtime_engine_request_capture_command},
    {"runtime_engine_set_display", CommandKind::Synchronous, &runtime_engine_set_display_command},
    {"runtime_engine_set_display_output", CommandKind::Synchronous, &runtime_engine_set_display_output_command},
    {"runtime_engine_set_frame", CommandKind::Synchronous, &runtime_engine_set_frame_command},
    {"runtime_engine_set_io_log", CommandKind::Synchronous, &runtime_engine_set_io_log_command},
    {"runtime_engine_set_orientation", CommandKind::Synchronous, &runtime_engine_set_orientation_command},
    {"runtime_engine_set_pointer", CommandKind::Synchronous, &runtime_engine_set_pointer_command},
    {"runtime_engine_set_trails", CommandKind::Synchronous, &runtime_engine_set_trails_command},
    {"runtime_engine_set_transform", CommandKind::Synchronous, &runtime_engine_set_transform_command},
    {"runtime_engine_start", CommandKind::Synchronous, &runtime_engine_start_command},
    {"runtime_engine_stop", CommandKind::Synchronous, &runtime_engine_stop_command},
    {"runtime_engine_trace_event", CommandKind::Synchronous, &runtime_engine_trace_event_command},
    {"runtime_engine_ui_state", CommandKind::Synchronous, &runtime_engine_ui_state_command},
    {"runtime_engine_wheel", CommandKind::Synchronous, &runtime_engine_wheel_command},
    {"runtime_input_status", CommandKind::Synchronous, &runtime_input_status_command},
    {"runtime_set_raw_input_coalesce", CommandKind::Synchronous, &runtime_set_raw_input_coalesce_command},
    {"runtime_set_raw_input_overlay", CommandKind::Synchronous, &runtime_set_raw_input_overlay_command},
    {"test_hid_keyboard", CommandKind::Synchronous, &test_hid_keyboard_command},
});

static_assert(std::ranges::is_sorted(kEntries, {}, &CommandEntry::name));

}  // namespace

std::span<const CommandEntry> command_entries() { return kEntries; }

const CommandEntry* find_entry(std::span<const CommandEntry> entries, std::string_view name) noexcept {
    if (name.size() < kShortestCommandName || name.size() > kLongestCommandName) {
        return nullptr;
    }
    const auto found = std::ranges::lower_bound(entries, name, {}, &CommandEntry::name);
    return found != entries.end() && found->name == name ? &*found : nullptr;
}

void run_entry(const CommandEntry& entry, shell::AppHandle& app, const shell::CommandCall& call) {
    const CommandOutcome outcome = entry.body(CommandContext{app, call});
    if (!outcome) {
        call.reply.reject(outcome.error());
        return;
    }
    // JSON text is UTF-8: a result with other bytes in its strings cannot be written.
    std::string text = json::to_string(*outcome);
    if (!common::is_valid_utf8(text)) {
        call.reply.reject_text("JSON error: invalid UTF-8 in a string of the result");
        return;
    }
    call.reply.resolve(std::move(text));
}

bool dispatch(std::span<const CommandEntry> entries, shell::AppHandle& app, shell::CommandCall call) {
    const CommandEntry* entry = find_entry(entries, call.name);
    if (entry == nullptr) {
        return false;
    }
    if (entry->kind == CommandKind::Synchronous) {
        run_entry(*entry, app, call);
        return true;
    }
    auto runtime = app.state().get<AsyncRuntime>();
    if (!runtime) {
        call.reply.reject_text(state_not_managed_text(call.name, "runtime"));
        return true;
    }
    runtime->spawn([entry, &app, call = std::move(call)] { run_entry(*entry, app, call); });
    return true;
}

bool dispatch_command(shell::AppHandle& app, shell::CommandCall call) {
    return dispatch(command_entries(), app, std::move(call));
}

}  // namespace vokta::lib
