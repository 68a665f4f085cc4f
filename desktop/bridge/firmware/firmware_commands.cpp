#include "desktop/bridge/firmware/firmware_commands.hpp"

#include "common/json/decode.hpp"
#include "desktop/bridge/firmware/firmware_bundle.hpp"

namespace vokta::firmware {

using commands::CommandContext;
using commands::CommandOutcome;

namespace {

// None of these fail: every problem is part of the answer.
CommandOutcome firmware_available_command(const CommandContext&) { return json::Value(is_available()); }

CommandOutcome firmware_bundle_report_command(const CommandContext&) {
    return serialize_bundle_report(bundle_report());
}

CommandOutcome firmware_bundled_version_command(const CommandContext&) {
    const auto version = bundled_version();
    return version ? json::Value(*version) : json::Value(nullptr);
}

constexpr auto kFirmwareEntries = commands::sorted_entries({
    {"firmware_available", commands::CommandKind::Synchronous, &firmware_available_command},
    {"firmware_bundle_report", commands::CommandKind::Synchronous, &firmware_bundle_report_command},
    {"firmware_bundled_version", commands::CommandKind::Synchronous, &firmware_bundled_version_command},
});

}  // namespace

commands::CommandEntries firmware_command_entries() { return {commands::Wing::Bridge, kFirmwareEntries}; }

}  // namespace vokta::firmware
