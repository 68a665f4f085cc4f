#pragma once
// The bridge firmware double's pseudo-terminal as the bridge's port: a link registry that takes
// it for one of this machine's serial ports, and the registry's link on it once the bridge has
// answered a ping, as the bridge probe leaves it before a session starts.
#include <algorithm>
#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "desktop/bridge/app_link/link_commands.hpp"
#include "desktop/bridge/serial_link/link_ops.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "testing/bridge_firmware/bridge_firmware.hpp"
#include "testing/eventually.hpp"

namespace vokta::serial_link::testing {

inline std::shared_ptr<serial_link::BridgeLinkRegistry> registry_for(
    const vokta::testing::bridge_firmware::BridgeFirmware& firmware) {
    auto environment = serial_link::system_link_environment();
    environment.port_listed = [path = firmware.port_path()](std::string_view name) { return name == path; };
    return std::make_shared<serial_link::BridgeLinkRegistry>(std::move(environment));
}

inline std::expected<std::shared_ptr<serial_link::SerialLink>, std::string> answered_link(
    serial_link::BridgeLinkRegistry& registry, const vokta::testing::bridge_firmware::BridgeFirmware& firmware,
    std::chrono::steady_clock::duration timeout = std::chrono::seconds(10)) {
    auto link = serial_link::open_bridge_port(registry, firmware.port_path());
    if (!link) return link;
    if (!serial_link::ping(**link, timeout)) return std::unexpected(std::string("the bridge did not answer PING"));
    return link;
}

// Every command the link wrote before now has reached the board: one more of our own, written
// after them, has arrived. The double records a command as it reads it, also one it never
// answers, so a count of the commands taken after this is complete.
[[nodiscard]] inline bool commands_arrived(serial_link::SerialLink& link,
                                           const vokta::testing::bridge_firmware::BridgeFirmware& firmware) {
    const auto names = [&] {
        const auto commands = firmware.commands();
        return std::count_if(commands.begin(), commands.end(), [](const auto& c) { return c.text == "GET_NAME"; });
    };
    const auto before = names();
    return link.writer->enqueue_write(serial_link::WriteClass::control, *app_link::command_line("GET_NAME"), true) &&
           vokta::testing::eventually([&] { return names() == before + 1; });
}

}  // namespace vokta::serial_link::testing
