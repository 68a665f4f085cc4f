#include "desktop/usb/rejected_devices/rejected_devices_commands.hpp"

#include "desktop/usb/rejected_devices/rejected_device_state.hpp"

namespace vokta::rejected_devices {

namespace {

// Answers at once; the forced refresh runs on its own thread.
commands::CommandOutcome rejected_devices_refresh_command(const commands::CommandContext& context) {
    auto state = commands::state_arg<RejectedDeviceState>(context, "state");
    if (!state) return std::unexpected(state.error());
    (*state)->start_refresh_now();
    return json::Value(nullptr);
}

constexpr auto kEntries = commands::sorted_entries({
    {"rejected_devices_refresh", commands::CommandKind::Synchronous, &rejected_devices_refresh_command},
});

}  // namespace

commands::CommandEntries rejected_devices_command_entries() { return {commands::Wing::Usb, kEntries}; }

}  // namespace vokta::rejected_devices
