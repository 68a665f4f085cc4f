#include "desktop/bridge/ch340/ch340_commands.hpp"

#include "common/json/decode.hpp"
#include "desktop/bridge/ch340/ch340_driver.hpp"

namespace vokta::ch340 {

using commands::CommandContext;
using commands::CommandOutcome;

namespace {

CommandOutcome ch340_driver_status_command(const CommandContext&) {
    return json::Value(std::string(status_text(detect_driver())));
}

CommandOutcome ch340_install_driver_command(const CommandContext&) {
    return commands::done_or_error(launch_installer());
}

CommandOutcome ch340_installer_available_command(const CommandContext&) {
    return json::Value(installer_path().has_value());
}

constexpr auto kCh340Entries = commands::sorted_entries({
    {"ch340_driver_status", commands::CommandKind::Synchronous, &ch340_driver_status_command},
    {"ch340_install_driver", commands::CommandKind::Synchronous, &ch340_install_driver_command},
    {"ch340_installer_available", commands::CommandKind::Synchronous, &ch340_installer_available_command},
});

}  // namespace

commands::CommandEntries ch340_command_entries() { return {commands::Wing::Bridge, kCh340Entries}; }

}  // namespace vokta::ch340
