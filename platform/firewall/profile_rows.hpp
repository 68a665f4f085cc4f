#pragma once
// The firewall profiles as WMI reports them (MSFT_NetFirewallProfile in ROOT\StandardCimv2):
// one row per profile with the values the firewall check reads, each read on its own and able to
// fail. Linux has no WMI; there it is simulated from the machine folder (machine_files.hpp) and
// reported unavailable without one.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/firewall/com.hpp"

namespace vokta::platform {

// The steps before the rows are fetched: the locator, the connection to the namespace, the
// proxy blanket and the query.
enum class ProfileQueryStep : std::uint8_t { Locator, Connect, Blanket, Query };

struct ProfileQueryError {
    ProfileQueryStep step = ProfileQueryStep::Locator;
    ComError error;
};

struct ProfileRow {
    ComResult<std::string> name;
    ComResult<std::int32_t> allow_inbound_rules;
    ComResult<std::int32_t> allow_local_firewall_rules;
    // nullopt when the value is no array; an element that cannot be fetched is nullopt.
    std::optional<std::vector<std::optional<std::string>>> disabled_interface_aliases;
};

// Every row of "SELECT Name,AllowInboundRules,AllowLocalFirewallRules,DisabledInterfaceAliases
// FROM MSFT_NetFirewallProfile", in the order WMI returns them.
std::expected<std::vector<ProfileRow>, ProfileQueryError> firewall_profile_rows();

}  // namespace vokta::platform
