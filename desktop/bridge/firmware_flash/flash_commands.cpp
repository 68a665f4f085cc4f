#include "desktop/bridge/firmware_flash/flash_commands.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "common/json/decode.hpp"
#include "desktop/bridge/firmware_flash/firmware_flash.hpp"

namespace vokta::firmware_flash {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::json_arg;
using commands::state_arg;

namespace {

// The rate may be null or left out; anything else must be an unsigned 32-bit number.
std::expected<std::optional<std::uint32_t>, json::Value> baud_arg(const CommandContext& context) {
    const auto* payload = context.call.payload.json();
    if (payload != nullptr && payload->is_object() && payload->find("baud") == payload->end()) {
        return std::nullopt;
    }
    return json_arg<std::optional<std::uint32_t>>(context, "baud");
}

// Null once the flash runs; its progress and end come as "vokta://firmware-flash" events.
CommandOutcome firmware_flash_command(const CommandContext& context) {
    auto port = json_arg<std::string>(context, "port");
    if (!port) return std::unexpected(port.error());
    auto baud = baud_arg(context);
    if (!baud) return std::unexpected(baud.error());
    auto state = state_arg<FirmwareState>(context, "state");
    if (!state) return std::unexpected(state.error());
    return commands::done_or_error(start_flash(context.app, **state, *port, *baud));
}

constexpr auto kFlashEntries = commands::sorted_entries({
    {"firmware_flash", commands::CommandKind::Synchronous, &firmware_flash_command},
});

}  // namespace

commands::CommandEntries flash_command_entries() { return {commands::Wing::Bridge, kFlashEntries}; }

}  // namespace vokta::firmware_flash
