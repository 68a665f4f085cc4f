#include "desktop/lan/firewall/firewall_reader.hpp"

#include <map>
#include <optional>

#include "platform/firewall/firewall_policy.hpp"
#include "platform/firewall/profile_rows.hpp"

namespace vokta::firewall {
namespace {

using platform::RuleNumber;
using platform::RuleText;

// What WMI says of one profile.
struct ProfileRowValues {
    std::optional<bool> allow_inbound_rules;
    LocalRuleMerge local_rule_merge = LocalRuleMerge::Unknown;
    std::vector<std::string> disabled_aliases;
};

std::int32_t profile_type(NetworkProfile profile) {
    switch (profile) {
        case NetworkProfile::Domain: return platform::profile_domain;
        case NetworkProfile::Private: return platform::profile_private;
        case NetworkProfile::Public: return platform::profile_public;
    }
    return platform::profile_public;
}

std::optional<NetworkProfile> profile_named(std::string_view name) {
    const auto lower = ascii_lower(name);
    if (lower == "domain") return NetworkProfile::Domain;
    if (lower == "private") return NetworkProfile::Private;
    if (lower == "public") return NetworkProfile::Public;
    return std::nullopt;
}

std::string_view query_step_prefix(platform::ProfileQueryStep step) {
    switch (step) {
        case platform::ProfileQueryStep::Locator: return "CoCreateInstance(WbemLocator): ";
        case platform::ProfileQueryStep::Connect: return "ConnectServer: ";
        case platform::ProfileQueryStep::Blanket: return "CoSetProxyBlanket: ";
        case platform::ProfileQueryStep::Query: return "ExecQuery: ";
    }
    return "";
}

std::map<NetworkProfile, ProfileRowValues> read_profile_rows(std::vector<std::string>& warnings) {
    std::map<NetworkProfile, ProfileRowValues> out;
    auto rows = platform::firewall_profile_rows();
    if (!rows) {
        warnings.push_back("cim_profile_read_failed:" + std::string(query_step_prefix(rows.error().step)) +
                           rows.error().error.text);
        return out;
    }
    for (const platform::ProfileRow& row : *rows) {
        const auto profile = row.name ? profile_named(*row.name) : std::nullopt;
        if (!profile) continue;
        ProfileRowValues values;
        if (row.allow_inbound_rules) values.allow_inbound_rules = *row.allow_inbound_rules != 0;
        if (row.allow_local_firewall_rules) {
            values.local_rule_merge = *row.allow_local_firewall_rules == 0 ? LocalRuleMerge::Blocked
                                                                           : LocalRuleMerge::Allowed;
        }
        if (row.disabled_interface_aliases) {
            for (const auto& alias : *row.disabled_interface_aliases) {
                if (alias) values.disabled_aliases.push_back(*alias);
            }
        }
        out[*profile] = std::move(values);
    }
    return out;
}

FirewallProfilePolicy profile_policy(const platform::FirewallPolicy& policy, NetworkProfile profile,
                                     const std::map<NetworkProfile, ProfileRowValues>& rows, std::string_view alias) {
    FirewallProfilePolicy out;
    out.profile = profile;
    const auto type = profile_type(profile);
    if (auto on = policy.profile_setting(type, platform::ProfileSetting::FirewallEnabled))
        out.firewall_enabled = *on != 0;
    if (auto block = policy.profile_setting(type, platform::ProfileSetting::BlockAllInboundTraffic)) {
        out.block_all_inbound = *block != 0;
    }
    if (auto action = policy.profile_setting(type, platform::ProfileSetting::DefaultInboundAction)) {
        out.default_inbound_action = *action == platform::action_allow ? InboundAction::Allow : InboundAction::Block;
    }
    if (const auto row = rows.find(profile); row != rows.end()) {
        out.allow_inbound_rules = row->second.allow_inbound_rules;
        out.local_rule_merge = row->second.local_rule_merge;
        out.excluded_on_selected_interface = std::ranges::any_of(
            row->second.disabled_aliases, [&](const std::string& disabled) {
                return !equals_ascii_ci(disabled, "notconfigured") && equals_ascii_ci(disabled, alias);
            });
    }
    return out;
}

std::string text_or_empty(const platform::FirewallRule& rule, RuleText property) {
    auto text = rule.text(property);
    return text ? std::move(*text) : std::string();
}

// A text kept unchanged, or none when it is empty, blank or unreadable.
std::optional<std::string> present_text(const platform::FirewallRule& rule, RuleText property) {
    auto text = rule.text(property);
    if (!text || text->find_first_not_of(" \t\n\r\f\v") == std::string::npos) return std::nullopt;
    return std::move(*text);
}

RuleProtocol protocol_of(const platform::ComResult<std::int32_t>& number) {
    if (!number) return RuleProtocol::Any;
    switch (*number) {
        case platform::protocol_tcp: return RuleProtocol::Tcp;
        case platform::protocol_udp: return RuleProtocol::Udp;
        case platform::protocol_any: return RuleProtocol::Any;
        default: return RuleProtocol::Other;
    }
}

InterfaceSet interfaces_of(const platform::ComResult<platform::RuleInterfaces>& value) {
    if (!value) return {};
    switch (value->kind) {
        case platform::RuleInterfacesKind::Array:
            return value->names.empty() ? InterfaceSet{} : InterfaceSet{InterfaceSet::Form::Unresolved};
        case platform::RuleInterfacesKind::Other: return InterfaceSet{InterfaceSet::Form::Unresolved};
        default: return {};
    }
}

std::optional<FirewallRule> read_rule(const platform::FirewallRule& source) {
    const auto direction = source.number(RuleNumber::Direction);
    if (!direction || *direction != platform::direction_in) return std::nullopt;
    FirewallRule rule;
    rule.name = text_or_empty(source, RuleText::Name);
    rule.direction = RuleDirection::In;
    const auto enabled = source.enabled();
    rule.enabled = enabled && *enabled;
    const auto action = source.number(RuleNumber::Action);
    rule.action = action && *action == platform::action_allow ? RuleAction::Allow : RuleAction::Block;
    rule.protocol = protocol_of(source.number(RuleNumber::Protocol));
    const auto mask = source.number(RuleNumber::Profiles);
    if (mask && *mask != platform::profiles_all) rule.profiles = profiles_from_mask(*mask);
    rule.local_ports = parse_ports(text_or_empty(source, RuleText::LocalPorts));
    rule.remote_ports = parse_ports(text_or_empty(source, RuleText::RemotePorts));
    rule.local_addresses = parse_local_addresses(text_or_empty(source, RuleText::LocalAddresses));
    rule.remote_addresses = parse_remote_addresses(text_or_empty(source, RuleText::RemoteAddresses));
    rule.interface_types = parse_interface_types(text_or_empty(source, RuleText::InterfaceTypes));
    rule.interfaces = interfaces_of(source.interfaces());
    if (auto program = present_text(source, RuleText::ApplicationName)) {
        rule.application_name = normalize_program(*program);
    }
    rule.service_name = present_text(source, RuleText::ServiceName);
    rule.group = present_text(source, RuleText::Grouping);
    if (rule.group) rule.group_state = GroupState::Enabled;
    return rule;
}

std::vector<FirewallRule> read_rules(const platform::FirewallPolicy& policy, std::vector<std::string>& warnings) {
    const auto failed = [&](std::string_view step, const platform::ComError& error) {
        warnings.push_back("rule_enumeration_failed:" + std::string(step) + error.text);
        return std::vector<FirewallRule>{};
    };
    auto rules = policy.rules();
    if (!rules) return failed("Rules(): ", rules.error());
    if (!*rules) return failed("Rules(): ", platform::invalid_pointer_error());
    auto enumerator = (*rules)->enumerate_steps();
    if (!enumerator) {
        return failed(enumerator.error().step == platform::EnumeratorStep::NewEnum ? "_NewEnum: "
                                                                                   : "cast IEnumVARIANT: ",
                      enumerator.error().error);
    }
    if (!*enumerator) return failed("cast IEnumVARIANT: ", platform::invalid_pointer_error());
    std::vector<FirewallRule> out;
    while (auto element = (*enumerator)->next()) {
        if (!*element) continue;  // an element that is no rule
        if (auto rule = read_rule(**element)) out.push_back(std::move(*rule));
    }
    return out;
}

}  // namespace

std::string normalize_program(const std::string& program) {
    // A share path names a file of another machine, which is not resolved from here.
    if (program.starts_with("\\\\") && !program.starts_with("\\\\?\\")) return ascii_lower(program);
    auto resolved = platform::program_final_path(program);
    if (!resolved) return ascii_lower(program);
    std::string_view path = *resolved;
    if (path.starts_with("\\\\?\\")) path.remove_prefix(4);
    return ascii_lower(path);
}

std::expected<FirewallSnapshot, std::string> inspect(const std::vector<NetworkProfile>& profiles,
                                                     std::string_view interface_alias) {
    auto policy = platform::open_firewall_policy();
    if (!policy) return std::unexpected("CoCreateInstance(NetFwPolicy2): " + policy.error().text);
    FirewallSnapshot snapshot;
    const auto rows = read_profile_rows(snapshot.warnings);
    if (rows.empty()) snapshot.warnings.push_back("profile_policy_defaulted");
    for (NetworkProfile profile : profiles) {
        snapshot.profile_policies.push_back(profile_policy(**policy, profile, rows, interface_alias));
    }
    if (const auto current = (*policy)->current_profile_types())
        snapshot.active_profiles = profiles_from_mask(*current);
    snapshot.rules = read_rules(**policy, snapshot.warnings);
    const auto modify_state = (*policy)->local_policy_modify_state();
    snapshot.local_policy_modify_state = !modify_state
                                             ? "unknown"
                                             : (*modify_state == platform::modify_state_ok ? "ok" : "restricted");
    return snapshot;
}

std::expected<FirewallSnapshot, std::string> run_firewall_job(win_com::ComWorker& worker,
                                                              const std::vector<NetworkProfile>& profiles,
                                                              std::string_view interface_alias) {
    auto ran = worker.run_job([profiles, alias = std::string(interface_alias)] { return inspect(profiles, alias); });
    if (!ran) return std::unexpected(std::move(ran.error()));
    return std::move(*ran);
}

}  // namespace vokta::firewall
