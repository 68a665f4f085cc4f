#pragma once
// The Windows Firewall policy (INetFwPolicy2): whether local changes take effect, and its rules
// collection (INetFwRules) with rule objects (INetFwRule) whose properties are read and set one
// by one. Every call may fail with an HRESULT, as COM calls do. Objects are used from the thread
// that made them. Linux has no such firewall; there it is simulated from the machine folder
// (machine_files.hpp) and reported unavailable without one.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/firewall/com.hpp"

namespace vokta::platform {

enum class RuleText : std::uint8_t {
    Name,
    Description,
    ApplicationName,
    ServiceName,
    LocalPorts,
    RemotePorts,
    LocalAddresses,
    RemoteAddresses,
    InterfaceTypes,
    Grouping,
};

enum class RuleNumber : std::uint8_t { Protocol, Direction, Profiles, Action };

// The firewall's own numbers for the values the system writes.
inline constexpr std::int32_t protocol_tcp = 6;
inline constexpr std::int32_t protocol_udp = 17;
inline constexpr std::int32_t protocol_any = 256;
inline constexpr std::int32_t direction_in = 1;
inline constexpr std::int32_t direction_out = 2;
inline constexpr std::int32_t action_block = 0;
inline constexpr std::int32_t action_allow = 1;
inline constexpr std::int32_t profile_domain = 1;
inline constexpr std::int32_t profile_private = 2;
inline constexpr std::int32_t profile_public = 4;
inline constexpr std::int32_t profiles_all = 0x7FFFFFFF;
inline constexpr std::int32_t modify_state_ok = 0;

// The kind of value a rule's Interfaces property holds: empty or null, a SAFEARRAY (missing,
// with unreadable bounds, or with its elements), or any other kind of value.
enum class RuleInterfacesKind : std::uint8_t { Empty, Null, MissingArray, UnreadableBounds, Array, Other };

struct RuleInterfaces {
    RuleInterfacesKind kind = RuleInterfacesKind::Empty;
    std::vector<std::string> names{};  // the elements of an Array

    friend bool operator==(const RuleInterfaces&, const RuleInterfaces&) = default;
};

inline constexpr std::string_view rule_interfaces_name = "Interfaces";

class FirewallRule {
public:
    virtual ~FirewallRule() = default;
    virtual ComResult<std::string> text(RuleText property) const = 0;
    virtual ComResult<std::int32_t> number(RuleNumber property) const = 0;
    virtual ComResult<bool> enabled() const = 0;
    virtual ComResult<RuleInterfaces> interfaces() const = 0;
    virtual ComResult<void> set_text(RuleText property, std::string_view value) = 0;
    virtual ComResult<void> set_number(RuleNumber property, std::int32_t value) = 0;
    virtual ComResult<void> set_enabled(bool value) = 0;
};

// The elements of the collection, one at a time, in the firewall's order.
class RuleEnumerator {
public:
    virtual ~RuleEnumerator() = default;
    // The next element; nullopt past the last. An element that does not answer the rule interface
    // (INetFwRule) comes as nullptr.
    virtual std::optional<std::unique_ptr<FirewallRule>> next() = 0;
};

// The two steps of opening the rules' enumerator: the collection's _NewEnum, then its cast to
// IEnumVARIANT.
enum class EnumeratorStep : std::uint8_t { NewEnum, Cast };

struct EnumeratorError {
    EnumeratorStep step = EnumeratorStep::NewEnum;
    ComError error;
};

class FirewallRules {
public:
    virtual ~FirewallRules() = default;
    // The first rule of that name (compared exactly); a missing rule is a failure, as on Windows.
    virtual ComResult<std::unique_ptr<FirewallRule>> item(std::string_view name) const = 0;
    // Adds a copy of the rule's properties. Names are not unique: a second rule of a name may
    // be added.
    virtual ComResult<void> add(const FirewallRule& rule) = 0;
    // Removes the first rule of that name; a name no rule has is no failure.
    virtual ComResult<void> remove(std::string_view name) = 0;
    virtual ComResult<std::unique_ptr<RuleEnumerator>> enumerate() const = 0;
    // The same, telling which step failed; a step that hands back no object gives nullptr.
    virtual std::expected<std::unique_ptr<RuleEnumerator>, EnumeratorError> enumerate_steps() const = 0;
};

// The settings the policy keeps per profile type (NET_FW_PROFILE_TYPE2).
enum class ProfileSetting : std::uint8_t { FirewallEnabled, BlockAllInboundTraffic, DefaultInboundAction };

class FirewallPolicy {
public:
    virtual ~FirewallPolicy() = default;
    // 0 (modify_state_ok) when local rules take effect; other values when a group policy or
    // the firewall's configuration overrides them.
    virtual ComResult<std::int32_t> local_policy_modify_state() const = 0;
    // The collection; nullptr when the call hands back no object.
    virtual ComResult<std::unique_ptr<FirewallRules>> rules() const = 0;
    // One setting of one profile type (profile_domain, profile_private, profile_public): the two
    // switches as 0 or 1, the default inbound action as action_block or action_allow.
    virtual ComResult<std::int32_t> profile_setting(std::int32_t profile_type, ProfileSetting setting) const = 0;
    // The mask of the profile types in effect now.
    virtual ComResult<std::int32_t> current_profile_types() const = 0;
    // A new rule object (CoCreateInstance of NetFwRule) with the firewall's defaults, not yet
    // added to any collection.
    virtual ComResult<std::unique_ptr<FirewallRule>> create_rule() const = 0;
};

// The policy object of this machine (CoCreateInstance of NetFwPolicy2).
ComResult<std::unique_ptr<FirewallPolicy>> open_firewall_policy();

// Whether this system has a Windows Firewall at all; false on a real Linux machine.
bool firewall_facility_present();

// The final path of the existing file a program path names, links and relative parts resolved;
// nullopt when it names none.
std::optional<std::string> program_final_path(const std::string& path);

std::string_view profile_setting_name(ProfileSetting setting);

// The invalid-pointer error (E_POINTER) a call that hands back no object counts as.
ComError invalid_pointer_error();

// The property names as the firewall's interface spells them ("Description", "Profiles", ...).
std::string_view rule_property_name(RuleText property);
std::string_view rule_property_name(RuleNumber property);
inline constexpr std::string_view rule_enabled_name = "Enabled";

}  // namespace vokta::platform
