#pragma once
// The managed LAN allow rules: their names, the rule object the helper builds, the checks that
// tell a rule of the helper's for one program from any other, and program-path normalization.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver-helper/helper_error.hpp"
#include "platform/firewall/firewall_policy.hpp"
#include "platform/random.hpp"

namespace vokta::driver_helper::firewall {

inline constexpr std::string_view kManagedMarker = "marker=vokta-firewall-managed-v1";
inline constexpr std::string_view kManagedDescription =
    "Vokta managed LAN allow rule; schema=1; marker=vokta-firewall-managed-v1";
inline constexpr std::string_view kStagingPrefix = "Vokta.Lan.Stage.";

struct Protocol {
    std::string_view name;  // "tcp" or "udp"
    std::int32_t number;
    std::string_view managed_rule;
};

inline constexpr Protocol kTcp{"tcp", platform::protocol_tcp, "Vokta.Lan.Tcp"};
inline constexpr Protocol kUdp{"udp", platform::protocol_udp, "Vokta.Lan.Udp"};

// The `--protocol` values as the requested list: tcp before udp, each once. A value other than
// tcp or udp (any letter case) is "invalid_protocol", none at all "empty_protocols".
HelperResult<std::vector<Protocol>> protocol_names(const std::vector<std::string>& values);

// 32 lower-case hexadecimal digits of a fresh random UUID, shared by one run's staging rules.
platform::Result<std::string> new_run_id(platform::RandomSource& random);
std::string staging_rule_name(std::string_view run_id, const Protocol& protocol);

// The path with links resolved when the file system can, without a "\\?\" prefix, in ASCII
// lower case: two program paths name the same program when these forms are equal.
std::string normalize_exe_path(std::string_view path);

// The same form of a path already resolved, which is not resolved again.
std::string normalized_exe_text(std::string resolved);

bool is_managed_description(std::string_view description);

// The rule's program, normalized, is `normalized_exe`; false when it cannot be read.
bool rule_app_matches(const platform::FirewallRule& rule, std::string_view normalized_exe);

// A new rule object with every property of a managed rule, not yet added: "rule_create_failed"
// when the object cannot be made, "firewall_write_failed" when a property cannot be set.
HelperResult<std::unique_ptr<platform::FirewallRule>> build_rule(const platform::FirewallPolicy& policy,
                                                                 const Protocol& protocol, std::string_view name,
                                                                 std::string_view normalized_exe,
                                                                 std::int32_t profile_mask);

// A rule of that name is there and allows inbound traffic of the protocol from the local subnet
// to the program, enabled, on exactly these profiles. Any property that cannot be read fails it.
bool verify_rule(const platform::FirewallRules& rules, std::string_view name, const Protocol& protocol,
                 std::string_view normalized_exe, std::int32_t profile_mask);

// Removes each rule by name; failures are not reported.
void remove_rules(platform::FirewallRules& rules, const std::vector<std::string>& names);

// "HRESULT(0x8001010E)".
std::string hresult_message(std::uint32_t hresult);

}  // namespace vokta::driver_helper::firewall
