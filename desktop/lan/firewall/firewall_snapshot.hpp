#pragma once
// One reading of the Windows Firewall as the LAN port check needs it: the active profiles, the
// policy of each profile asked for, every inbound rule with its conditions parsed, and the
// warnings of what could not be read. Plain data, with the pure parsers of the rule texts and the
// JSON objects the fingerprints are computed over.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/value.hpp"
#include "desktop/lan/services/lan_network_types.hpp"

namespace vokta::firewall {

using lan_network::NetworkProfile;

enum class RuleAction : std::uint8_t { Allow, Block };
enum class RuleDirection : std::uint8_t { In, Out };
enum class RuleProtocol : std::uint8_t { Tcp, Udp, Any, Other };
enum class InboundAction : std::uint8_t { Allow, Block, Unknown };
enum class LocalRuleMerge : std::uint8_t { Allowed, Blocked, Unknown };
enum class GroupState : std::uint8_t { Enabled, Disabled, Unknown };
enum class RuleSource : std::uint8_t { Local, GroupPolicy, Dynamic, Generated, Hardcoded, Unknown };
enum class InterfaceType : std::uint8_t { Wireless, Lan, RemoteAccess };

struct PortRange {
    std::uint16_t lo = 0;
    std::uint16_t hi = 0;
    friend bool operator==(const PortRange&, const PortRange&) = default;
};

struct PortSet {
    enum class Form : std::uint8_t { Any, Ports, Unresolved } form = Form::Any;
    std::vector<PortRange> ports{};
    friend bool operator==(const PortSet&, const PortSet&) = default;
};

enum class AddrKind : std::uint8_t { Ip, Cidr, Range, Keyword };

// An address entry: "ip" keeps its address in `text`; "cidr" its address in `text` with
// `prefix`; "range" lo in `text` and hi in `hi`; "keyword" the piece in `text`.
struct AddrSpec {
    AddrKind kind = AddrKind::Keyword;
    std::string text;
    std::string hi{};
    std::uint8_t prefix = 0;
    friend bool operator==(const AddrSpec&, const AddrSpec&) = default;
};

// The local forms are any, a set and unresolved; the remote ones add the local subnet.
struct AddressSet {
    enum class Form : std::uint8_t { Any, LocalSubnet, Set, Unresolved } form = Form::Any;
    std::vector<AddrSpec> entries{};
    friend bool operator==(const AddressSet&, const AddressSet&) = default;
};

struct InterfaceSet {
    enum class Form : std::uint8_t { Any, Set, Unresolved } form = Form::Any;
    std::vector<std::string> names{};
    friend bool operator==(const InterfaceSet&, const InterfaceSet&) = default;
};

struct InterfaceTypeSet {
    enum class Form : std::uint8_t { All, Types, Unresolved } form = Form::All;
    std::vector<InterfaceType> types{};
    friend bool operator==(const InterfaceTypeSet&, const InterfaceTypeSet&) = default;
};

struct FirewallRule {
    std::string name;
    RuleAction action = RuleAction::Block;
    RuleDirection direction = RuleDirection::In;
    bool enabled = false;
    RuleProtocol protocol = RuleProtocol::Any;
    std::optional<std::vector<NetworkProfile>> profiles{};  // nullopt: all profiles
    PortSet local_ports{};
    PortSet remote_ports{};
    AddressSet local_addresses{};
    AddressSet remote_addresses{};
    InterfaceSet interfaces{};
    InterfaceTypeSet interface_types{};
    std::optional<std::string> application_name{};
    std::optional<std::string> service_name{};
    bool has_app_container = false;
    bool has_unresolved_conditions = false;
    std::optional<std::string> group{};
    std::optional<GroupState> group_state{};
    RuleSource source = RuleSource::Unknown;
    friend bool operator==(const FirewallRule&, const FirewallRule&) = default;
};

struct FirewallProfilePolicy {
    NetworkProfile profile = NetworkProfile::Public;
    std::optional<bool> firewall_enabled{};
    std::optional<bool> block_all_inbound{};
    std::optional<bool> allow_inbound_rules{};
    InboundAction default_inbound_action = InboundAction::Unknown;
    LocalRuleMerge local_rule_merge = LocalRuleMerge::Unknown;
    bool excluded_on_selected_interface = false;
    friend bool operator==(const FirewallProfilePolicy&, const FirewallProfilePolicy&) = default;
};

struct FirewallSnapshot {
    std::vector<NetworkProfile> active_profiles;
    std::vector<FirewallProfilePolicy> profile_policies;
    std::vector<FirewallRule> rules;
    std::string local_policy_modify_state = "unknown";
    std::vector<std::string> warnings;
};

PortSet parse_ports(std::string_view text);
AddressSet parse_local_addresses(std::string_view text);
AddressSet parse_remote_addresses(std::string_view text);
AddrSpec parse_addr_spec(std::string_view piece);
InterfaceTypeSet parse_interface_types(std::string_view text);
std::vector<NetworkProfile> profiles_from_mask(std::int32_t mask);

// Whether a rule of that name (ASCII case ignored) stands in the way of the program's own: the
// first same-named rule without a program, with another program, or (strict) with the same
// program but not of local source.
bool rule_name_taken(const std::vector<FirewallRule>& rules, std::string_view name, std::string_view program,
                     bool strict);

// The rule's and the policy's JSON objects appended as compact text, keys in byte order at every
// depth: the canonical form the fingerprints hash.
void append_rule_json(std::string& out, const FirewallRule& rule);
void append_policy_json(std::string& out, const FirewallProfilePolicy& policy);

std::string_view profile_word(NetworkProfile profile);
json::Value profile_words(const std::vector<NetworkProfile>& profiles);
// The same words as compact JSON text.
void append_profile_words(std::string& out, const std::vector<NetworkProfile>& profiles);
std::string_view action_word(RuleAction action);
std::string_view protocol_word(RuleProtocol protocol);
std::string_view source_word(RuleSource source);
std::string_view inbound_action_word(InboundAction action);
std::string_view merge_word(LocalRuleMerge merge);

// ASCII-only case folding and comparison, as the firewall's names are compared.
std::string ascii_lower(std::string_view text);
bool equals_ascii_ci(std::string_view a, std::string_view b);

// A dotted-decimal IPv4 address of at most 15 characters, as a number.
std::optional<std::uint32_t> parse_ipv4(std::string_view text);

}  // namespace vokta::firewall
