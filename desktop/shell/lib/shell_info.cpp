#include "desktop/shell/lib/shell_info.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "common/build_info.hpp"
#include "platform/host.hpp"

namespace vokta::lib {

using commands::CommandContext;
using commands::CommandOutcome;

json::Value core_info() {
    json::Value info = json::Value::object();
    info["core_version"] = common::kAppVersion;
    info["helper_version_hint"] = common::kAppVersion;
    info["platform"] = platform::host_platform_name();
    info["arch"] = platform::host_arch_name();
    return info;
}

// Driver binding is a Windows matter (WinUSB); elsewhere the USB interface is usable as it is.
json::Value platform_capabilities() {
    json::Value capabilities = json::Value::object();
    capabilities["platform"] = platform::host_platform_name();
    capabilities["arch"] = platform::host_arch_name();
    capabilities["needsDriverActivation"] = platform::host_platform_name() == "windows";
    capabilities["hasNativeTrafficLights"] = platform::host_platform_name() == "macos";
    capabilities["windowControls"] = "custom";
    capabilities["hasTray"] = true;
    capabilities["supportsGlobalHotkeys"] = true;
    return capabilities;
}

CommandOutcome core_info_command(const CommandContext&) { return core_info(); }

CommandOutcome platform_capabilities_command(const CommandContext&) { return platform_capabilities(); }

CommandOutcome app_version_command(const CommandContext& context) { return json::Value(context.app.config().version); }

constexpr auto kShellInfoEntries = commands::sorted_entries({
    {"app_version", commands::CommandKind::Synchronous, &app_version_command},
    {"core_info", commands::CommandKind::Synchronous, &core_info_command},
    {"platform_capabilities", commands::CommandKind::Synchronous, &platform_capabilities_command},
});

commands::CommandEntries shell_info_command_entries() { return {commands::Wing::Shell, kShellInfoEntries}; }

}  // namespace vokta::lib
