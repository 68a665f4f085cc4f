#pragma once
// The simulated COM, firewall and network list of the Linux build: plain files in the machine
// folder that VOKTA_SIMULATED_WINDOWS names (see platform/device_nodes/machine_folder.hpp).
//
// com.json: {"init_error"?: error}. Missing: COM starts.
// firewall.json: {"modify_state"?: n, "current_profiles"?: mask (2), "profiles"?: [profile, ...],
//                 "rules"?: [rule, ...], "failures"?: [failure, ...]}.
//   Missing: a firewall without rules whose local changes take effect, on the private profile.
//   profile: {"type": 1, 2 or 4, "FirewallEnabled"?: n (1), "BlockAllInboundTraffic"?: n (0),
//             "DefaultInboundAction"?: n (0, block)}; a type not listed has those defaults. The simulation writes
//   the file back after every change it makes, so it is the firewall's state between runs.
//   rule: {"Name"?: text, "Description"?: text, ..., "Protocol"?: n, ..., "Enabled"?: bool},
//     keyed by the rule property names; an absent property has the firewall's default.
//     "Interfaces"?: [name, ...] and "InterfacesKind"?: "empty" (the default), "null",
//     "missing_array", "unreadable_bounds", "array" or "other" give the Interfaces value.
//     "RuleInterface"?: false (true) makes the element one that does not answer the rule
//     interface: it is enumerated in its place but is no rule (never found by name).
//   failure: {"operation": one of the FirewallOperation names, "rule"?: pattern,
//             "property"?: property name, "hresult": "0x80070005", "message"?: text,
//             "times"?: n}. It fails the first matching call (every one without "times"; the
//     next n, counted down in the file, with it). "rule" matches the name a call is about
//     ("*" stands for any run of characters); "property" narrows "read" and "write".
//     "profile" fails reading a profile setting ("rule" matches the profile word "domain",
//     "private" or "public", "property" the setting name). The hresult 0x00000000 on "rules",
//     "enumerate" or "cast_enumerator" makes the call hand back no object (E_POINTER for the two
//     enumerator steps).
// profiles_wmi.json: {"error"?: {"step": "locator", "connect", "blanket" or "query", "hresult",
//                     "message"?}, "rows"?: [row, ...]}. Missing: the three profiles allowing
//   inbound and local rules, no interface excluded.
//   row: {"Name"?: text, "AllowInboundRules"?: n, "AllowLocalFirewallRules"?: n,
//         "DisabledInterfaceAliases"?: any value}; an absent property does not read; of an array
//   of aliases, an element that is no text cannot be fetched.
// network_list.json: {"error"?: error, "connections"?: [connection, ...]}. Missing: none.
//   connection: {"adapter_id"?: "{GUID}", "connected"?: bool (true), "category"?: n (0),
//                "adapter_id_error"?: error, "connected_error"?: error, "category_error"?: error}
// error: {"hresult": "0x8001010E", "message"?: text}
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/firewall/com.hpp"
#include "platform/firewall/firewall_policy.hpp"
#include "platform/firewall/network_list.hpp"
#include "platform/firewall/profile_rows.hpp"

namespace vokta::platform {

inline constexpr std::string_view com_file = "com.json";
inline constexpr std::string_view firewall_file = "firewall.json";
inline constexpr std::string_view network_list_file = "network_list.json";
inline constexpr std::string_view profiles_wmi_file = "profiles_wmi.json";

inline constexpr std::size_t rule_text_count = 10;
inline constexpr std::size_t rule_number_count = 4;

// One rule's properties, as stored.
struct RuleRecord {
    std::array<std::string, rule_text_count> texts{};
    std::array<std::int32_t, rule_number_count> numbers{};
    bool enabled = false;
    RuleInterfaces interfaces{};
    bool rule_interface = true;

    // What a new rule object holds before anything is set.
    static RuleRecord firewall_defaults();

    const std::string& text(RuleText property) const { return texts[static_cast<std::size_t>(property)]; }
    std::string& text(RuleText property) { return texts[static_cast<std::size_t>(property)]; }
    std::int32_t number(RuleNumber property) const { return numbers[static_cast<std::size_t>(property)]; }
    std::int32_t& number(RuleNumber property) { return numbers[static_cast<std::size_t>(property)]; }

    friend bool operator==(const RuleRecord&, const RuleRecord&) = default;
};

// The calls a failure can be set on: opening the policy, reading its modify state, getting its
// rules collection, creating a rule object, the collection's item, add, remove and enumerator,
// and reading or setting one property of a rule.
enum class FirewallOperation : std::uint8_t {
    Open,
    ModifyState,
    Rules,
    CreateRule,
    Item,
    Add,
    Remove,
    Enumerate,
    Read,
    Write,
    Profile,
    CurrentProfiles,
    CastEnumerator,
};

struct FirewallFailure {
    FirewallOperation operation = FirewallOperation::Open;
    std::optional<std::string> rule{};
    std::optional<std::string> property{};
    std::uint32_t hresult = 0;
    std::optional<std::string> message{};
    std::optional<std::uint32_t> times{};

    friend bool operator==(const FirewallFailure&, const FirewallFailure&) = default;
};

// The settings of the domain, private and public profile, in ProfileSetting order.
using ProfileSettings = std::array<std::int32_t, 3>;
inline constexpr ProfileSettings profile_defaults = {1, 0, action_block};

struct MachineFirewall {
    std::int32_t modify_state = modify_state_ok;
    std::int32_t current_profiles = profile_private;
    std::array<ProfileSettings, 3> profiles{profile_defaults, profile_defaults, profile_defaults};
    std::vector<RuleRecord> rules{};
    std::vector<FirewallFailure> failures{};

    friend bool operator==(const MachineFirewall&, const MachineFirewall&) = default;
};

struct MachineProfileRows {
    std::optional<ProfileQueryError> error{};
    std::vector<ProfileRow> rows{};
};

struct MachineCom {
    std::optional<ComError> init_error{};
};

struct MachineNetworkList {
    std::optional<ComError> error{};
    std::vector<NetworkConnection> connections{};
};

// The content of each file, or why it does not read.
std::expected<MachineCom, std::string> parse_machine_com(std::string_view text);
std::expected<MachineFirewall, std::string> parse_machine_firewall(std::string_view text);
std::expected<MachineNetworkList, std::string> parse_machine_network_list(std::string_view text);
std::expected<MachineProfileRows, std::string> parse_machine_profile_rows(std::string_view text);
// What a machine without profiles_wmi.json answers.
MachineProfileRows default_profile_rows();

// The index of a profile type (1, 2, 4) among the domain, private and public profile.
std::optional<std::size_t> profile_index(std::int32_t profile_type);
std::string_view profile_word(std::size_t index);

// firewall.json's text, every property of every rule written out; it reads back equal.
std::string machine_firewall_text(const MachineFirewall& firewall);

// Whether the failure is set on this call. `rule` is the name the call is about (none for the
// calls on the policy), `property` the property read or set.
bool failure_matches(const FirewallFailure& failure, FirewallOperation operation, std::optional<std::string_view> rule,
                     std::optional<std::string_view> property);

// A pattern where "*" stands for any run of characters, all else for itself.
bool name_pattern_matches(std::string_view pattern, std::string_view name);

// A GUID written 8-4-4-4-12 in hexadecimal digits of either case, with or without braces.
std::optional<Guid> parse_guid(std::string_view text);

// The COM error of a machine file's error entry.
ComError com_error(std::uint32_t hresult, const std::optional<std::string>& message);

std::string_view firewall_operation_name(FirewallOperation operation);

}  // namespace vokta::platform
