#include "desktop/lan/firewall/firewall_commands.hpp"

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "desktop/base/commands/blocking_work.hpp"
#include "desktop/base/commands/command_args.hpp"
#include "desktop/drivers/helper/helper_state.hpp"
#include "desktop/lan/firewall/firewall_repair.hpp"
#include "desktop/lan/firewall/firewall_state.hpp"
#include "desktop/lan/services/lan_server_state.hpp"

namespace vokta::firewall {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::json_arg;
using commands::state_arg;

namespace {

constexpr std::string_view kSelectionStateKey = "lanSelection";
constexpr std::string_view kFirewallStateKey = "firewallState";

// The ports are read at each use, under their owners' locks, before the firewall state is locked.
PortReader port_reader(const CommandContext& context) {
    return [upload = context.app.state().get<lan_upload::LanUploadState>(),
            cursor = context.app.state().get<CursorPortSource>()] {
        LanPorts ports;
        if (upload) ports.listening = upload->port();
        if (cursor) ports.cursor = cursor->cursor_port();
        return ports;
    };
}

std::expected<std::vector<Protocol>, json::Value> protocols_arg(const CommandContext& context) {
    auto value = commands::argument_value(context, "protocols");
    if (!value) return std::unexpected(std::move(value.error()));
    auto protocols = decode_protocols(**value);
    if (!protocols) {
        return std::unexpected(json::Value(
            commands::invalid_args_text(context.call.name, "protocols", "expected an array of \"tcp\" and \"udp\"")));
    }
    return std::move(*protocols);
}

struct States {
    std::shared_ptr<lan_network::LanSelectionState> selection;
    std::shared_ptr<FirewallState> firewall;
};

std::expected<States, json::Value> states(const CommandContext& context) {
    auto selection = state_arg<lan_network::LanSelectionState>(context, kSelectionStateKey);
    if (!selection) return std::unexpected(selection.error());
    auto firewall = state_arg<FirewallState>(context, kFirewallStateKey);
    if (!firewall) return std::unexpected(firewall.error());
    return States{std::move(*selection), std::move(*firewall)};
}

CommandOutcome firewall_preflight_command(const CommandContext& context) {
    auto interface_id = json_arg<std::string>(context, "interfaceId");
    if (!interface_id) return std::unexpected(interface_id.error());
    auto found = states(context);
    if (!found) return std::unexpected(found.error());
    auto report = commands::run_blocking(context,
                                         [found = *found, id = std::move(*interface_id), ports = port_reader(context)] {
                                             return preflight(id, *found.selection, ports, *found.firewall);
                                         });
    if (!report) return std::unexpected(json::Value(report.error()));
    return std::move(*report);
}

CommandOutcome firewall_repair_plan_command(const CommandContext& context) {
    auto interface_id = json_arg<std::string>(context, "interfaceId");
    if (!interface_id) return std::unexpected(interface_id.error());
    auto protocols = protocols_arg(context);
    if (!protocols) return std::unexpected(protocols.error());
    auto found = states(context);
    if (!found) return std::unexpected(found.error());
    auto plan = commands::run_blocking(context, [found = *found, id = std::move(*interface_id),
                                                 protocols = std::move(*protocols), ports = port_reader(context)] {
        return build_repair_request(id, protocols, *found.selection, ports, *found.firewall);
    });
    if (!plan) return std::unexpected(json::Value(plan.error()));
    if (!*plan) return std::unexpected(json::Value(plan->error()));
    return std::move((*plan)->plan);
}

CommandOutcome firewall_repair_command(const CommandContext& context) {
    auto interface_id = json_arg<std::string>(context, "interfaceId");
    if (!interface_id) return std::unexpected(interface_id.error());
    auto protocols = protocols_arg(context);
    if (!protocols) return std::unexpected(protocols.error());
    auto expected = json_arg<std::string>(context, "expectedPlanFingerprint");
    if (!expected) return std::unexpected(expected.error());
    auto found = states(context);
    if (!found) return std::unexpected(found.error());
    ElevatedRun run = [helper = context.app.state().get<helper::DriverHelperState>()](
                          const std::vector<std::string>& args,
                          std::chrono::nanoseconds timeout) -> helper::HelperRunResult {
        if (!helper) return std::unexpected(helper::HelperRunError{"helper_not_found", "driver helper is not set up"});
        return helper::run_helper_elevated(*helper, args, timeout);
    };
    RepairRequest request{std::move(*interface_id), std::move(*protocols), std::move(*expected)};
    auto answer = commands::run_blocking(context, [found = *found, request = std::move(request),
                                                   ports = port_reader(context), run = std::move(run)] {
        return run_repair(request, *found.selection, ports, *found.firewall, run, platform::system_random());
    });
    if (!answer) return std::unexpected(json::Value(answer.error()));
    return std::move(*answer);
}

constexpr auto kEntries = commands::sorted_entries({
    {"firewall_preflight", commands::CommandKind::Synchronous, &firewall_preflight_command},
    {"firewall_repair", commands::CommandKind::Synchronous, &firewall_repair_command},
    {"firewall_repair_plan", commands::CommandKind::Synchronous, &firewall_repair_plan_command},
});

}  // namespace

commands::CommandEntries firewall_command_entries() { return {commands::Wing::Lan, kEntries}; }

}  // namespace vokta::firewall
