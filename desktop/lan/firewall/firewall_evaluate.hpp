#pragma once
// Whether phones can reach the desktop's two LAN ports through the firewall: each rule matched
// against the selected interface, a verdict per profile and per port with its confidence, the
// profiles a repair would target and which kind of repair is possible, and the report lists.
// Pure computations on a snapshot.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/value.hpp"
#include "desktop/lan/firewall/firewall_snapshot.hpp"

namespace vokta::firewall {

enum class FirewallVerdict : std::uint8_t {
    UnsupportedPlatform,
    InspectionFailed,
    RulesAllow,
    PolicyBlocked,
    BlockedExplicit,
    Ambiguous,
    MissingAllow,
};
enum class VerdictConfidence : std::uint8_t { Confirmed, ConfigurationOnly, Unknown };
enum class RepairMode : std::uint8_t { Automatic, ElevatedCheck, ContactIt, Manual, None };
enum class RuleMatch : std::uint8_t { Matches, DoesNotMatch, Indeterminate };
enum class Protocol : std::uint8_t { Tcp, Udp };

struct FirewallEvalContext {
    std::string interface_id;
    std::string interface_name;
    std::string executable_path;  // normalized
    std::uint32_t ipv4 = 0;
    std::uint8_t prefix_length = 0;
    InterfaceType interface_type = InterfaceType::Lan;
};

struct ProfileEvaluation {
    NetworkProfile profile = NetworkProfile::Public;
    FirewallVerdict verdict = FirewallVerdict::InspectionFailed;
    VerdictConfidence confidence = VerdictConfidence::Unknown;
    std::vector<std::size_t> matching_block{}, indeterminate_block{}, matching_allow{}, indeterminate_allow{};
};

struct FirewallProfileResult {
    NetworkProfile profile = NetworkProfile::Public;
    FirewallVerdict verdict = FirewallVerdict::InspectionFailed;
    VerdictConfidence confidence = VerdictConfidence::Unknown;
    friend bool operator==(const FirewallProfileResult&, const FirewallProfileResult&) = default;
};

struct FirewallPortResult {
    std::uint16_t port = 0;
    FirewallVerdict verdict = FirewallVerdict::InspectionFailed;
    VerdictConfidence confidence = VerdictConfidence::Unknown;
    RepairMode repair_mode = RepairMode::None;
    std::vector<std::string> reason_codes{};
    std::vector<NetworkProfile> target_profiles{};
    std::vector<FirewallProfileResult> profile_results{};
    friend bool operator==(const FirewallPortResult&, const FirewallPortResult&) = default;
};

struct RepairDecision {
    std::vector<NetworkProfile> target_profiles{};
    std::vector<std::string> extra_reasons{};
    RepairMode mode = RepairMode::None;
};

// The interface type a selection's kind counts as in a rule's interface types.
InterfaceType interface_type_of(lan_network::LanInterfaceKind kind);

RuleMatch match_rule(const FirewallRule& rule, const FirewallEvalContext& context, NetworkProfile profile,
                     Protocol protocol, std::uint16_t port);

std::vector<ProfileEvaluation> evaluate_profiles(const std::vector<FirewallProfilePolicy>& policies,
                                                 const std::vector<FirewallRule>& rules,
                                                 const FirewallEvalContext& context, Protocol protocol,
                                                 std::uint16_t port);

FirewallPortResult evaluate_port(std::optional<std::uint16_t> port, Protocol protocol,
                                 const std::vector<FirewallProfilePolicy>& policies,
                                 const std::vector<FirewallRule>& rules, const FirewallEvalContext& context,
                                 bool helper_capable);

RepairDecision decide_repair(FirewallVerdict port_verdict, const std::vector<ProfileEvaluation>& evaluations,
                             const std::vector<FirewallProfilePolicy>& policies, const std::vector<FirewallRule>& rules,
                             const FirewallEvalContext& context, Protocol protocol, bool helper_capable);

bool managed_name_conflict(const std::vector<FirewallRule>& rules, std::string_view executable_path, Protocol protocol);

bool helper_can_remove_block(const FirewallRule& rule, NetworkProfile target, const std::vector<FirewallRule>& rules,
                             std::string_view executable_path);

// "Vokta.Lan.Tcp" or "Vokta.Lan.Udp".
std::string_view managed_rule_name(Protocol protocol);

std::string_view verdict_word(FirewallVerdict verdict);
std::string_view confidence_word(VerdictConfidence confidence);
std::string_view repair_mode_word(RepairMode mode);
std::string_view match_word(RuleMatch match);
std::string_view protocol_word(Protocol protocol);

json::Value port_result_json(const FirewallPortResult& result);

// The report lists: the policy view, and the rule views whose match is made for the first
// evaluated profile ("public" without one), "tcp" and the listening port (0 without one).
json::Value policy_view_json(const FirewallSnapshot& snapshot);
json::Value rule_views_json(const FirewallSnapshot& snapshot, const FirewallEvalContext& context,
                            const std::vector<NetworkProfile>& evaluated, std::optional<std::uint16_t> listening_port);

}  // namespace vokta::firewall
