#pragma once
// The repair: the plan checked once more against the fingerprint the web app was shown, then the
// driver helper run elevated with "firewall-repair", whose answer goes back unchanged. The desktop
// never writes firewall rules itself.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/json/value.hpp"
#include "desktop/drivers/helper/helper_runner.hpp"
#include "desktop/lan/firewall/firewall_state.hpp"
#include "platform/random.hpp"

namespace vokta::firewall {

inline constexpr std::chrono::seconds repair_timeout{120};

// Starts the helper elevated with these arguments and waits at most the time-out.
using ElevatedRun =
    std::function<helper::HelperRunResult(const std::vector<std::string>& args, std::chrono::nanoseconds timeout)>;

struct RepairRequest {
    std::string interface_id;
    std::vector<Protocol> protocols;
    std::string expected_plan_fingerprint;
};

// The helper's envelope, or an answer of the desktop's own {error {code, message}, ok false,
// trace_id}. Every run of the helper clears the cached inspection.
json::Value run_repair(const RepairRequest& request, lan_network::LanSelectionState& selection, const PortReader& ports,
                       FirewallState& state, const ElevatedRun& run, platform::RandomSource& random);

}  // namespace vokta::firewall
