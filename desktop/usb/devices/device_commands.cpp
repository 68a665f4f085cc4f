#include "desktop/usb/devices/device_commands.hpp"

#include <algorithm>
#include <array>
#include <exception>

#include <nlohmann/json.hpp>

#include "desktop/usb/devices/connection_intent.hpp"
#include "desktop/usb/devices/device_snapshot.hpp"
#include "desktop/usb/devices/device_sources.hpp"
#include "desktop/usb/devices/rejected_index.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"

namespace vokta::devices {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::json_arg;
using commands::state_arg;

CommandOutcome enumerate_devices_command(const CommandContext& context) {
    auto session = usb_session(context);
    if (!session) return std::unexpected(session.error());
    auto devices = vokta_pal::enumerate(*(*session)->services().usb_backend);
    if (!devices) {
        try {
            return std::unexpected(json::Value(json::encode_text(devices.error())));
        } catch (const std::exception&) {
            return std::unexpected(json::Value(vokta_pal::display_text(devices.error())));
        }
    }
    return json::encode(*devices);
}

CommandOutcome device_snapshot_command(const CommandContext& context) {
    auto session = usb_session(context);
    if (!session) return std::unexpected(session.error());
    auto rejected = state_arg<devices::RejectedDeviceStore>(context, "rejected");
    if (!rejected) return std::unexpected(rejected.error());
    return json::encode(current_snapshot(context.app, **session, **rejected));
}

CommandOutcome connection_intent_set_command(const CommandContext& context) {
    auto policy = state_arg<esp32_route::DataRoutePolicyState>(context, "state");
    if (!policy) return std::unexpected(policy.error());
    auto args = json_arg<devices::ConnectionIntentArgs>(context, "args");
    if (!args) return std::unexpected(args.error());
    if (auto refused = devices::set_connection_intent(**policy, args->effective_method, route_listeners(context.app))) {
        return std::unexpected(json::Value(std::string(*refused)));
    }
    return json::Value(nullptr);
}

constexpr auto kDeviceEntries = commands::sorted_entries({
    {"connection_intent_set", commands::CommandKind::Synchronous, &connection_intent_set_command},
    {"device_snapshot", commands::CommandKind::Synchronous, &device_snapshot_command},
    {"enumerate_devices", commands::CommandKind::Synchronous, &enumerate_devices_command},
});

commands::CommandEntries device_command_entries() { return {commands::Wing::Usb, kDeviceEntries}; }

}  // namespace vokta::devices
