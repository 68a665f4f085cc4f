#pragma once
// firewall-repair and firewall-cleanup: the managed LAN allow rules of the desktop program,
// written only after a staging copy has proved that the firewall keeps them as built, and
// rolled back when the final write fails.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver-helper/command_line.hpp"
#include "driver-helper/firewall_outcome.hpp"
#include "driver-helper/firewall_profile.hpp"
#include "driver-helper/helper_error.hpp"
#include "platform/error.hpp"
#include "platform/firewall/com.hpp"
#include "platform/firewall/firewall_policy.hpp"
#include "platform/random.hpp"

namespace vokta::driver_helper::firewall {

// The machine facilities the two subcommands reach, so that tests can stand in for them.
struct FirewallPorts {
    std::function<bool()> elevated;
    std::function<platform::ComResult<std::unique_ptr<platform::ComApartment>>()> enter_apartment;
    std::function<platform::ComResult<std::unique_ptr<platform::FirewallPolicy>>()> open_policy;
    ConnectionLister connections;
    platform::RandomSource* random = nullptr;
    // The helper's own program, beside which the desktop program is installed.
    std::function<platform::Result<std::filesystem::path>()> helper_exe;
};

FirewallPorts machine_firewall_ports();

// The desktop program's file name on this platform ("vokta.exe" on Windows).
std::string desktop_program_name();

// The normalized path of the desktop program that `given` names, or "invalid_exe_path" with the
// path as given: it must be an existing file of the desktop program's name (any letter case)
// that is, with links resolved, the one installed in the helper's own folder.
HelperResult<std::string> check_exe_path(const std::string& given, const FirewallPorts& ports);

HelperResult<FirewallRepairOutcome> repair(const command::FirewallRepair& request, const FirewallPorts& ports);

HelperResult<FirewallCleanupOutcome> cleanup(const command::FirewallCleanup& request, const FirewallPorts& ports);

}  // namespace vokta::driver_helper::firewall
