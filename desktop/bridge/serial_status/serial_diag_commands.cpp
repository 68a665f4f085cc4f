#include "desktop/bridge/serial_status/serial_diag_commands.hpp"

#include <cstdint>

#include "common/json/decode.hpp"
#include "desktop/bridge/serial_diag/cursor_census.hpp"
#include "desktop/bridge/serial_link/firmware_load.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/bridge/serial_link/writer_window_log.hpp"
#include "desktop/bridge/serial_status/serial_status.hpp"

namespace vokta::serial_status {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::json_arg;
using commands::state_arg;

namespace {

using serial_link::BridgeLinkRegistry;

constexpr std::string_view kLinksStateKey = "links";

// Without the cursor link in the application no phone is linked.
std::uint32_t cursor_target_hz(const CommandContext& context) {
    const auto rate = context.app.state().get<CursorTargetRate>();
    return rate ? rate->cursor_target_hz() : unlinked_cursor_target_hz;
}

CommandOutcome esp32_serial_diagnostics_command(const CommandContext& context) {
    auto links = state_arg<BridgeLinkRegistry>(context, kLinksStateKey);
    if (!links) return std::unexpected(links.error());
    return status_json(serial_status(**links, cursor_target_hz(context)));
}

CommandOutcome esp32_set_load_clamp_command(const CommandContext& context) {
    auto enabled = json_arg<bool>(context, "enabled");
    if (!enabled) return std::unexpected(enabled.error());
    auto links = state_arg<BridgeLinkRegistry>(context, kLinksStateKey);
    if (!links) return std::unexpected(links.error());
    serial_link::load_clamp_enabled().store(*enabled, std::memory_order_relaxed);
    // Switched off, an engaged clamp goes at once rather than at the firmware's next line.
    if (!*enabled) {
        if (const auto link = serial_link::current_link(**links)) {
            serial_link::release_touch_clamp(*link);
        }
    }
    return json::Value(nullptr);
}

CommandOutcome esp32_set_write_window_log_command(const CommandContext& context) {
    auto enabled = json_arg<bool>(context, "enabled");
    if (!enabled) return std::unexpected(enabled.error());
    serial_link::write_window_log().store(*enabled, std::memory_order_relaxed);
    return json::Value(nullptr);
}

CommandOutcome diag_note_cursor_census_command(const CommandContext& context) {
    auto motion_in = json_arg<std::uint64_t>(context, "motionIn");
    if (!motion_in) return std::unexpected(motion_in.error());
    auto generated = json_arg<std::uint64_t>(context, "generated");
    if (!generated) return std::unexpected(generated.error());
    serial_diag::note_cursor_census(*motion_in, *generated);
    return json::Value(nullptr);
}

constexpr auto kSerialDiagEntries = commands::sorted_entries({
    {"diag_note_cursor_census", commands::CommandKind::Synchronous, &diag_note_cursor_census_command},
    {"esp32_serial_diagnostics", commands::CommandKind::Synchronous, &esp32_serial_diagnostics_command},
    {"esp32_set_load_clamp", commands::CommandKind::Synchronous, &esp32_set_load_clamp_command},
    {"esp32_set_write_window_log", commands::CommandKind::Synchronous, &esp32_set_write_window_log_command},
});

}  // namespace

commands::CommandEntries serial_diag_command_entries() { return {commands::Wing::Bridge, kSerialDiagEntries}; }

}  // namespace vokta::serial_status
