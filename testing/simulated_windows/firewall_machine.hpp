#pragma once
// The firewall, network connections and COM start of a simulated machine: rules as the firewall
// stores them, failures set on its calls, and the file the simulation leaves behind, read back.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/value.hpp"
#include "platform/firewall/machine_files.hpp"
#include "testing/simulated_windows/machine_builder.hpp"

namespace vokta::testing {

class FirewallMachine {
public:
    FirewallMachine& rule(platform::RuleRecord rule);
    // Fails the matching calls: every one, or the next `times`.
    FirewallMachine& failure(platform::FirewallOperation operation, std::optional<std::string> rule,
                             std::uint32_t hresult, std::optional<std::uint32_t> times = std::nullopt,
                             std::optional<std::string> property = std::nullopt);
    FirewallMachine& modify_state(std::int32_t state);
    // A connection of the adapter ("{GUID}") to a network of the category.
    FirewallMachine& connection(std::string adapter_id, std::int32_t category, bool connected = true);
    // A connection as network_list.json holds it, for one whose properties fail.
    FirewallMachine& connection(json::Value entry);
    FirewallMachine& network_list_error(std::string hresult);
    FirewallMachine& com_init_error(std::string hresult);

    // Its files into the machine.
    void add_to(MachineBuilder& machine) const;

    const platform::MachineFirewall& firewall() const { return firewall_; }

private:
    platform::MachineFirewall firewall_;
    json::Value connections_ = json::Value::array();
    std::optional<std::string> network_error_;
    std::optional<std::string> com_error_;
};

// The firewall as a simulated machine's file holds it now (an empty one when it has none).
platform::MachineFirewall stored_firewall(const std::filesystem::path& machine_folder);

namespace fixtures {

inline constexpr std::string_view lan_adapter = "{0F1E2D3C-4B5A-4968-A766-554433221100}";

// A rule exactly as the helper writes one for the program.
platform::RuleRecord managed_rule(std::string name, std::int32_t protocol, std::string program, std::int32_t profiles);

}  // namespace fixtures
}  // namespace vokta::testing
