#include "desktop/lib/shell_info.hpp"

#include <nlohmann/json.hpp>

#include "desktop/lib/build_info.hpp"

namespace vokta::lib {

json::Value core_info() {
    json::Value info = json::Value::object();
    info["core_version"] = kAppVersion;
    info["helper_version_hint"] = kAppVersion;
    info["platform"] = kPlatformName;
    info["arch"] = kArchName;
    return info;
}

// Driver binding is a Windows matter (WinUSB); elsewhere the USB interface is usable as it is.
json::Value platform_capabilities() {
    json::Value capabilities = json::Value::object();
    capabilities["platform"] = kPlatformName;
    capabilities["arch"] = kArchName;
    capabilities["needsDriverActivation"] = kPlatformName == "windows";
    capabilities["hasNativeTrafficLights"] = kPlatformName == "macos";
    capabilities["windowControls"] = "custom";
    capabilities["hasTray"] = true;
    capabilities["supportsGlobalHotkeys"] = true;
    return capabilities;
}

CommandOutcome core_info_command(const CommandContext&) { return core_info(); }

CommandOutcome platform_capabilities_command(const CommandContext&) {
    return platform_capabilities();
}

CommandOutcome app_version_command(const CommandContext& context) {
    return json::Value(context.app.config().version);
}

}  // namespace vokta::lib
