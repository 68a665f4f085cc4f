#include "desktop/usb/bridge_board/serial_port_commands.hpp"

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "desktop/base/commands/blocking_work.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/usb/bridge_board/bridge_probe.hpp"

namespace vokta::bridge_board {

using commands::CommandContext;
using commands::CommandOutcome;

namespace {

SerialPortEnumerator port_source(const CommandContext& context) {
    const auto source = context.app.state().get<SerialPortSource>();
    return source && source->enumerate ? source->enumerate : system_serial_ports();
}

// A listing whose blocking task failed answers an empty list: these commands never fail.
template <class List>
CommandOutcome listing(const CommandContext& context, List list) {
    auto listed = commands::run_blocking(context, [list = std::move(list), ports = port_source(context)] {
        return list(ports);
    });
    if (!listed) {
        return json::Value::array();
    }
    return json::encode(*listed);
}

}  // namespace

CommandOutcome hid_serial_ports_command(const CommandContext& context) {
    return listing(context, [](const SerialPortEnumerator& ports) { return serial_port_names(ports); });
}

CommandOutcome hid_serial_ports_detail_command(const CommandContext& context) {
    return listing(context, [](const SerialPortEnumerator& ports) { return list_serial_port_details(ports); });
}

CommandOutcome esp32_probe_command(const CommandContext& context) {
    auto registry = commands::state_arg<serial_link::BridgeLinkRegistry>(context, "serial");
    if (!registry) {
        return std::unexpected(registry.error());
    }
    auto port = commands::json_arg<std::string>(context, "port");
    if (!port) {
        return std::unexpected(port.error());
    }
    auto probed = commands::run_blocking(context,
                                         [registry = *registry, port = std::move(*port), ports = port_source(context)] {
                                             return probe_bridge(*registry, port, probe_command_wait, ports);
                                         });
    if (!probed) {
        return std::unexpected(json::Value("probe_join_failed: " + probed.error()));
    }
    if (!*probed) {
        return std::unexpected(json::Value(std::move(probed->error())));
    }
    return json::encode(**probed);
}

constexpr auto serial_port_entries = commands::sorted_entries({
    {"esp32_probe", commands::CommandKind::Asynchronous, &esp32_probe_command},
    {"hid_serial_ports", commands::CommandKind::Asynchronous, &hid_serial_ports_command},
    {"hid_serial_ports_detail", commands::CommandKind::Asynchronous, &hid_serial_ports_detail_command},
});

commands::CommandEntries serial_port_command_entries() { return {commands::Wing::Usb, serial_port_entries}; }

}  // namespace vokta::bridge_board
