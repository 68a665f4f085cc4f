#pragma once
// A scanned LAN selection over a fake machine and a firewall state whose inspection is scripted
// and counted, for the tests of the preflight, the plan and the repair.
#include <atomic>
#include <memory>
#include <mutex>

#include "desktop/lan/firewall/firewall_state.hpp"
#include "desktop/lan/services/lan_network_ranking.hpp"
#include "desktop/lan/services/lan_network_test_support.hpp"

namespace vokta::firewall::testing {

inline constexpr std::string_view wifi_id = "{0F1E2D3C-4B5A-4968-A766-554433221100}";
inline constexpr std::string_view ethernet_id = "{11111111-2222-3333-4444-555555555555}";
inline constexpr std::string_view exe_normalized = "c:\\program files\\vokta\\vokta.exe";

struct ScriptedFirewall {
    std::mutex mutex;  // guards snapshot and fail
    FirewallSnapshot snapshot;
    bool fail = false;
    bool present = true;
    std::atomic<int> inspections{0};

    FirewallServices services() {
        FirewallServices out;
        out.inspect = [this](const std::vector<NetworkProfile>& profiles,
                             std::string_view) -> std::expected<FirewallSnapshot, std::string> {
            ++inspections;
            const std::scoped_lock lock(mutex);
            if (fail) return std::unexpected(std::string("vokta-firewall-com job failed: boom"));
            FirewallSnapshot copy = snapshot;
            if (copy.profile_policies.empty()) {
                for (NetworkProfile profile : profiles) {
                    copy.profile_policies.push_back(FirewallProfilePolicy{
                        profile, true, false, true, InboundAction::Block, LocalRuleMerge::Allowed, false});
                }
            }
            return copy;
        };
        out.exe_paths = [] { return ExePaths{"C:\\Program Files\\Vokta\\Vokta.exe", std::string(exe_normalized)}; };
        out.facility_present = [this] { return present; };
        return out;
    }
};

// Wi-Fi on a private network with the default route, and Ethernet on a public one.
struct Network {
    Network() {
        auto wifi = lan_network::testing::adapter(std::string(wifi_id), 71, lan_network::testing::ip(192, 168, 1, 20),
                                                  true, 10);
        wifi.friendly_name = "Wi-Fi";
        auto ethernet = lan_network::testing::adapter(std::string(ethernet_id), 6,
                                                      lan_network::testing::ip(10, 0, 0, 5, 8), false, 50);
        ethernet.friendly_name = "Ethernet";
        machine.set({wifi, ethernet}, {{lan_network::adapter_key(wifi_id),
                                        {lan_network::NetworkInfo{"Home", true, true, NetworkProfile::Private}}},
                                       {lan_network::adapter_key(ethernet_id),
                                        {lan_network::NetworkInfo{"Lab", true, false, NetworkProfile::Public}}}});
        (void)lan_network::scan_candidates(*selection);
    }

    lan_network::testing::FakeMachine machine;
    std::shared_ptr<lan_network::LanSelectionState> selection = lan_network::load_persisted_selection(
        std::nullopt, machine.sources());
};

}  // namespace vokta::firewall::testing
