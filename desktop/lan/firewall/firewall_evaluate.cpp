#include "desktop/lan/firewall/firewall_evaluate.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace vokta::firewall {
namespace {

enum class Grade : std::uint8_t { Pass, Fail, Unknown, Unresolved };

std::uint32_t network_mask(std::uint8_t prefix) {
    return prefix == 0 ? 0 : (prefix >= 32 ? ~std::uint32_t{0} : ~std::uint32_t{0} << (32 - prefix));
}

struct Span {
    std::uint32_t lo = 0;
    std::uint32_t hi = 0;
};

Grade program_grade(const FirewallRule& rule, const FirewallEvalContext& context) {
    if (rule.service_name || rule.has_app_container || rule.has_unresolved_conditions) return Grade::Unknown;
    if (!rule.application_name) return Grade::Pass;
    return equals_ascii_ci(*rule.application_name, context.executable_path) ? Grade::Pass : Grade::Fail;
}

Grade local_port_grade(const FirewallRule& rule, std::uint16_t port) {
    const Grade remote_any = rule.remote_ports.form == PortSet::Form::Any ? Grade::Pass : Grade::Unknown;
    switch (rule.local_ports.form) {
        case PortSet::Form::Any: return remote_any;
        case PortSet::Form::Unresolved: return Grade::Unknown;
        case PortSet::Form::Ports: break;
    }
    const bool held = std::ranges::any_of(rule.local_ports.ports,
                                          [&](const PortRange& range) { return range.lo <= port && port <= range.hi; });
    return held ? remote_any : Grade::Fail;
}

// The addresses an address entry names; none for a keyword or an unreadable address.
std::optional<Span> entry_span(const AddrSpec& entry) {
    const auto first = parse_ipv4(entry.text);
    if (!first) return std::nullopt;
    switch (entry.kind) {
        case AddrKind::Ip: return Span{*first, *first};
        case AddrKind::Cidr: {
            if (entry.prefix > 32) return std::nullopt;
            const auto mask = network_mask(entry.prefix);
            return Span{*first & mask, (*first & mask) | ~mask};
        }
        case AddrKind::Range: {
            const auto second = parse_ipv4(entry.hi);
            if (!second) return std::nullopt;
            return Span{std::min(*first, *second), std::max(*first, *second)};
        }
        case AddrKind::Keyword: break;
    }
    return std::nullopt;
}

Grade local_address_grade(const FirewallRule& rule, std::uint32_t address) {
    switch (rule.local_addresses.form) {
        case AddressSet::Form::Any:
        case AddressSet::Form::LocalSubnet: return Grade::Pass;
        case AddressSet::Form::Unresolved: return Grade::Unknown;
        case AddressSet::Form::Set: break;
    }
    bool keyword_met = false;
    for (const AddrSpec& entry : rule.local_addresses.entries) {
        if (entry.kind == AddrKind::Keyword) {
            keyword_met = true;
            continue;
        }
        const auto span = entry_span(entry);
        if (span && span->lo <= address && address <= span->hi) return Grade::Pass;
    }
    return keyword_met ? Grade::Unknown : Grade::Fail;
}

Grade remote_address_grade(const FirewallRule& rule, const FirewallEvalContext& context) {
    switch (rule.remote_addresses.form) {
        case AddressSet::Form::Any:
        case AddressSet::Form::LocalSubnet: return Grade::Pass;
        case AddressSet::Form::Unresolved: return Grade::Unknown;
        case AddressSet::Form::Set: break;
    }
    const auto mask = network_mask(context.prefix_length);
    const Span subnet{context.ipv4 & mask, (context.ipv4 & mask) | ~mask};
    bool all_disjoint = true;
    for (const AddrSpec& entry : rule.remote_addresses.entries) {
        const auto span = entry_span(entry);
        if (!span) {
            all_disjoint = false;
            continue;
        }
        if (span->lo <= subnet.lo && subnet.hi <= span->hi) return Grade::Pass;
        if (!(span->hi < subnet.lo || span->lo > subnet.hi)) all_disjoint = false;
    }
    return all_disjoint ? Grade::Fail : Grade::Unknown;
}

Grade interface_grade(const FirewallRule& rule, const FirewallEvalContext& context) {
    switch (rule.interfaces.form) {
        case InterfaceSet::Form::Any: return Grade::Pass;
        case InterfaceSet::Form::Unresolved: return Grade::Unresolved;
        case InterfaceSet::Form::Set: break;
    }
    const bool named = std::ranges::any_of(rule.interfaces.names, [&](const std::string& name) {
        return equals_ascii_ci(name, context.interface_id) || equals_ascii_ci(name, context.interface_name);
    });
    return named ? Grade::Pass : Grade::Fail;
}

bool holds_profile(const std::optional<std::vector<NetworkProfile>>& profiles, NetworkProfile profile) {
    return !profiles || std::ranges::find(*profiles, profile) != profiles->end();
}

ProfileEvaluation evaluate_profile(const FirewallProfilePolicy& policy, const std::vector<FirewallRule>& rules,
                                   const FirewallEvalContext& context, Protocol protocol, std::uint16_t port) {
    ProfileEvaluation out{policy.profile};
    const auto set = [&](FirewallVerdict verdict, VerdictConfidence confidence) {
        out.verdict = verdict;
        out.confidence = confidence;
        return out;
    };
    const auto by_default = [&](InboundAction action) {
        switch (action) {
            case InboundAction::Allow: return set(FirewallVerdict::RulesAllow, VerdictConfidence::ConfigurationOnly);
            case InboundAction::Block: return set(FirewallVerdict::PolicyBlocked, VerdictConfidence::Confirmed);
            case InboundAction::Unknown: break;
        }
        return set(FirewallVerdict::InspectionFailed, VerdictConfidence::Unknown);
    };
    if (!policy.firewall_enabled) return set(FirewallVerdict::InspectionFailed, VerdictConfidence::Unknown);
    if (!*policy.firewall_enabled || policy.excluded_on_selected_interface) {
        return set(FirewallVerdict::RulesAllow, VerdictConfidence::ConfigurationOnly);
    }
    if (!policy.block_all_inbound) return set(FirewallVerdict::InspectionFailed, VerdictConfidence::Unknown);
    if (*policy.block_all_inbound) return set(FirewallVerdict::PolicyBlocked, VerdictConfidence::Confirmed);
    if (!policy.allow_inbound_rules) return set(FirewallVerdict::InspectionFailed, VerdictConfidence::Unknown);
    if (!*policy.allow_inbound_rules) return by_default(policy.default_inbound_action);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const RuleMatch match = match_rule(rules[i], context, policy.profile, protocol, port);
        if (match == RuleMatch::DoesNotMatch) continue;
        const bool block = rules[i].action == RuleAction::Block;
        auto& list = match == RuleMatch::Matches ? (block ? out.matching_block : out.matching_allow)
                                                 : (block ? out.indeterminate_block : out.indeterminate_allow);
        list.push_back(i);
    }
    if (!out.matching_block.empty()) return set(FirewallVerdict::BlockedExplicit, VerdictConfidence::Confirmed);
    if (!out.indeterminate_block.empty()) return set(FirewallVerdict::Ambiguous, VerdictConfidence::Unknown);
    switch (policy.default_inbound_action) {
        case InboundAction::Allow: return set(FirewallVerdict::RulesAllow, VerdictConfidence::ConfigurationOnly);
        case InboundAction::Unknown: return set(FirewallVerdict::InspectionFailed, VerdictConfidence::Unknown);
        case InboundAction::Block: break;
    }
    if (!out.matching_allow.empty()) return set(FirewallVerdict::RulesAllow, VerdictConfidence::ConfigurationOnly);
    if (!out.indeterminate_allow.empty()) return set(FirewallVerdict::Ambiguous, VerdictConfidence::Unknown);
    return set(FirewallVerdict::MissingAllow, VerdictConfidence::Confirmed);
}

json::Value bool_or_null(const std::optional<bool>& value) { return value ? json::Value(*value) : json::Value(); }

}  // namespace

InterfaceType interface_type_of(lan_network::LanInterfaceKind kind) {
    using K = lan_network::LanInterfaceKind;
    switch (kind) {
        case K::Wifi: return InterfaceType::Wireless;
        case K::Vpn:
        case K::Tunnel: return InterfaceType::RemoteAccess;
        case K::Ethernet:
        case K::Virtual:
        case K::Unknown: break;
    }
    return InterfaceType::Lan;
}

RuleMatch match_rule(const FirewallRule& rule, const FirewallEvalContext& context, NetworkProfile profile,
                     Protocol protocol, std::uint16_t port) {
    if (!rule.enabled || rule.direction != RuleDirection::In) return RuleMatch::DoesNotMatch;
    if (!holds_profile(rule.profiles, profile)) return RuleMatch::DoesNotMatch;
    if (rule.protocol == RuleProtocol::Other || (rule.protocol == RuleProtocol::Tcp && protocol == Protocol::Udp) ||
        (rule.protocol == RuleProtocol::Udp && protocol == Protocol::Tcp)) {
        return RuleMatch::DoesNotMatch;
    }
    if (rule.group) {
        if (rule.group_state == GroupState::Unknown) return RuleMatch::Indeterminate;
        if (rule.group_state == GroupState::Disabled) return RuleMatch::DoesNotMatch;
    }
    const Grade grades[] = {program_grade(rule, context), local_port_grade(rule, port),
                            local_address_grade(rule, context.ipv4), remote_address_grade(rule, context)};
    const Grade interface = interface_grade(rule, context);
    const bool failed_a_to_d = std::ranges::find(grades, Grade::Fail) != std::end(grades);
    const bool unknown_a_to_d = std::ranges::find(grades, Grade::Unknown) != std::end(grades);
    const bool failed_a_to_e = failed_a_to_d || interface == Grade::Fail;
    switch (rule.interface_types.form) {
        case InterfaceTypeSet::Form::All: break;
        case InterfaceTypeSet::Form::Types:
            if (std::ranges::find(rule.interface_types.types, context.interface_type) ==
                rule.interface_types.types.end()) {
                return RuleMatch::DoesNotMatch;
            }
            break;
        case InterfaceTypeSet::Form::Unresolved:
            return failed_a_to_e ? RuleMatch::DoesNotMatch : RuleMatch::Indeterminate;
    }
    if (interface == Grade::Unresolved) return failed_a_to_d ? RuleMatch::DoesNotMatch : RuleMatch::Indeterminate;
    if (failed_a_to_e) return RuleMatch::DoesNotMatch;
    return unknown_a_to_d ? RuleMatch::Indeterminate : RuleMatch::Matches;
}

std::vector<ProfileEvaluation> evaluate_profiles(const std::vector<FirewallProfilePolicy>& policies,
                                                 const std::vector<FirewallRule>& rules,
                                                 const FirewallEvalContext& context, Protocol protocol,
                                                 std::uint16_t port) {
    std::vector<ProfileEvaluation> out;
    out.reserve(policies.size());
    for (const FirewallProfilePolicy& policy : policies) {
        out.push_back(evaluate_profile(policy, rules, context, protocol, port));
    }
    return out;
}

FirewallPortResult evaluate_port(std::optional<std::uint16_t> port, Protocol protocol,
                                 const std::vector<FirewallProfilePolicy>& policies,
                                 const std::vector<FirewallRule>& rules, const FirewallEvalContext& context,
                                 bool helper_capable) {
    FirewallPortResult out;
    if (!port) {
        out.reason_codes = {"listener_not_ready"};
        return out;
    }
    out.port = *port;
    const auto evaluations = evaluate_profiles(policies, rules, context, protocol, *port);
    const auto some = [&](FirewallVerdict verdict) {
        return std::ranges::any_of(evaluations, [&](const ProfileEvaluation& e) { return e.verdict == verdict; });
    };
    std::string primary;
    if (some(FirewallVerdict::PolicyBlocked)) {
        out.verdict = FirewallVerdict::PolicyBlocked;
        out.confidence = VerdictConfidence::Confirmed;
        primary = "policy_blocked";
    } else if (some(FirewallVerdict::BlockedExplicit)) {
        out.verdict = FirewallVerdict::BlockedExplicit;
        out.confidence = VerdictConfidence::Confirmed;
        primary = "matching_block";
    } else if (some(FirewallVerdict::MissingAllow)) {
        out.verdict = FirewallVerdict::MissingAllow;
        out.confidence = VerdictConfidence::Confirmed;
        primary = "no_allow_rule";
    } else if (some(FirewallVerdict::Ambiguous) || evaluations.empty()) {
        out.verdict = FirewallVerdict::Ambiguous;
        out.confidence = VerdictConfidence::Unknown;
        primary = "ambiguous_rule";
    } else if (some(FirewallVerdict::InspectionFailed)) {
        out.verdict = FirewallVerdict::InspectionFailed;
        out.confidence = VerdictConfidence::Unknown;
        primary = "inspection_failed";
    } else {
        out.verdict = FirewallVerdict::RulesAllow;
        out.confidence = VerdictConfidence::ConfigurationOnly;
        primary = "rules_allow";
    }
    out.reason_codes.push_back(std::move(primary));
    if (std::ranges::any_of(evaluations, [](const ProfileEvaluation& e) { return !e.matching_allow.empty(); })) {
        out.reason_codes.emplace_back("matching_allow");
    }
    if (std::ranges::any_of(evaluations, [](const ProfileEvaluation& e) { return !e.matching_block.empty(); })) {
        out.reason_codes.emplace_back("matching_local_app_block");
    }
    auto decision = decide_repair(out.verdict, evaluations, policies, rules, context, protocol, helper_capable);
    for (std::string& reason : decision.extra_reasons) out.reason_codes.push_back(std::move(reason));
    out.target_profiles = std::move(decision.target_profiles);
    out.repair_mode = decision.mode;
    for (const ProfileEvaluation& e : evaluations) out.profile_results.push_back({e.profile, e.verdict, e.confidence});
    return out;
}

RepairDecision decide_repair(FirewallVerdict port_verdict, const std::vector<ProfileEvaluation>& evaluations,
                             const std::vector<FirewallProfilePolicy>& policies, const std::vector<FirewallRule>& rules,
                             const FirewallEvalContext& context, Protocol protocol, bool helper_capable) {
    RepairDecision out;
    for (const ProfileEvaluation& e : evaluations) {
        if (e.verdict == FirewallVerdict::BlockedExplicit || e.verdict == FirewallVerdict::MissingAllow) {
            out.target_profiles.push_back(e.profile);
        }
    }
    const auto decided = [&](std::string reason, RepairMode mode) {
        if (!reason.empty()) out.extra_reasons.push_back(std::move(reason));
        out.mode = mode;
        return out;
    };
    switch (port_verdict) {
        case FirewallVerdict::RulesAllow:
        case FirewallVerdict::UnsupportedPlatform: return decided("", RepairMode::None);
        case FirewallVerdict::InspectionFailed: return decided("inspection_failed", RepairMode::Manual);
        case FirewallVerdict::Ambiguous: return decided("ambiguous", RepairMode::Manual);
        case FirewallVerdict::PolicyBlocked: return decided("policy_blocked", RepairMode::ContactIt);
        case FirewallVerdict::BlockedExplicit:
        case FirewallVerdict::MissingAllow: break;
    }
    const bool undecided = std::ranges::any_of(evaluations, [](const ProfileEvaluation& e) {
        return e.verdict != FirewallVerdict::RulesAllow && e.verdict != FirewallVerdict::BlockedExplicit &&
               e.verdict != FirewallVerdict::MissingAllow;
    });
    if (undecided) return decided("undecided_profile_present", RepairMode::Manual);
    const bool domain = std::ranges::any_of(evaluations, [](const ProfileEvaluation& e) {
        return e.profile == NetworkProfile::Domain;
    });
    if (evaluations.size() != 1 || domain) {
        return decided(domain ? "domain_profile_present" : "multiple_evaluated_profiles", RepairMode::Manual);
    }
    const ProfileEvaluation& only = evaluations.front();
    const auto policy = std::ranges::find(policies, only.profile, &FirewallProfilePolicy::profile);
    if (policy == policies.end() || policy->local_rule_merge != LocalRuleMerge::Allowed) {
        return decided("local_rule_merge_blocked", RepairMode::ContactIt);
    }
    if (managed_name_conflict(rules, context.executable_path, protocol)) {
        return decided("managed_rule_name_conflict", RepairMode::Manual);
    }
    if (!helper_capable) return decided("helper_repair_unavailable", RepairMode::Manual);
    if (port_verdict == FirewallVerdict::MissingAllow) return decided("", RepairMode::ElevatedCheck);
    const bool removable = std::ranges::all_of(only.matching_block, [&](std::size_t index) {
        return helper_can_remove_block(rules[index], only.profile, rules, context.executable_path);
    });
    if (removable) return decided("", RepairMode::ElevatedCheck);
    return decided("elevated_check_conditions_unmet", RepairMode::Manual);
}

bool managed_name_conflict(const std::vector<FirewallRule>& rules, std::string_view executable_path,
                           Protocol protocol) {
    return rule_name_taken(rules, managed_rule_name(protocol), executable_path, false);
}

bool helper_can_remove_block(const FirewallRule& rule, NetworkProfile target, const std::vector<FirewallRule>& rules,
                             std::string_view executable_path) {
    return rule.application_name && equals_ascii_ci(*rule.application_name, executable_path) && rule.profiles &&
           rule.profiles->size() == 1 && rule.profiles->front() == target &&
           !rule_name_taken(rules, rule.name, executable_path, false);
}

std::string_view managed_rule_name(Protocol protocol) {
    return protocol == Protocol::Tcp ? "Vokta.Lan.Tcp" : "Vokta.Lan.Udp";
}

std::string_view verdict_word(FirewallVerdict verdict) {
    static constexpr std::string_view words[] = {"unsupported_platform", "inspection_failed", "rules_allow",
                                                 "policy_blocked",       "blocked_explicit",  "ambiguous",
                                                 "missing_allow"};
    return words[static_cast<std::size_t>(verdict)];
}

std::string_view confidence_word(VerdictConfidence confidence) {
    static constexpr std::string_view words[] = {"confirmed", "configuration_only", "unknown"};
    return words[static_cast<std::size_t>(confidence)];
}

std::string_view repair_mode_word(RepairMode mode) {
    static constexpr std::string_view words[] = {"automatic", "elevated_check", "contact_it", "manual", "none"};
    return words[static_cast<std::size_t>(mode)];
}

std::string_view match_word(RuleMatch match) {
    static constexpr std::string_view words[] = {"matches", "does_not_match", "indeterminate"};
    return words[static_cast<std::size_t>(match)];
}

std::string_view protocol_word(Protocol protocol) { return protocol == Protocol::Tcp ? "tcp" : "udp"; }

json::Value port_result_json(const FirewallPortResult& result) {
    json::Value out = json::Value::object();
    out["port"] = result.port;
    out["verdict"] = std::string(verdict_word(result.verdict));
    out["confidence"] = std::string(confidence_word(result.confidence));
    out["repairMode"] = std::string(repair_mode_word(result.repair_mode));
    out["reasonCodes"] = result.reason_codes;
    out["targetProfiles"] = profile_words(result.target_profiles);
    json::Value profiles = json::Value::array();
    for (const FirewallProfileResult& profile : result.profile_results) {
        json::Value entry = json::Value::object();
        entry["profile"] = std::string(profile_word(profile.profile));
        entry["verdict"] = std::string(verdict_word(profile.verdict));
        entry["confidence"] = std::string(confidence_word(profile.confidence));
        profiles.push_back(std::move(entry));
    }
    out["profileResults"] = std::move(profiles);
    return out;
}

json::Value policy_view_json(const FirewallSnapshot& snapshot) {
    json::Value profiles = json::Value::array();
    for (const FirewallProfilePolicy& policy : snapshot.profile_policies) {
        json::Value entry = json::Value::object();
        entry["profile"] = std::string(profile_word(policy.profile));
        entry["firewallEnabled"] = bool_or_null(policy.firewall_enabled);
        entry["blockAllInbound"] = bool_or_null(policy.block_all_inbound);
        entry["allowInboundRules"] = !policy.allow_inbound_rules
                                         ? "unknown"
                                         : (*policy.allow_inbound_rules ? "allowed" : "blocked");
        entry["defaultInboundAction"] = std::string(inbound_action_word(policy.default_inbound_action));
        entry["localRuleMerge"] = std::string(merge_word(policy.local_rule_merge));
        entry["excludedOnSelectedInterface"] = policy.excluded_on_selected_interface;
        profiles.push_back(std::move(entry));
    }
    json::Value out = json::Value::object();
    out["localPolicyModifyState"] = snapshot.local_policy_modify_state;
    out["profiles"] = std::move(profiles);
    return out;
}

json::Value rule_views_json(const FirewallSnapshot& snapshot, const FirewallEvalContext& context,
                            const std::vector<NetworkProfile>& evaluated, std::optional<std::uint16_t> listening_port) {
    const NetworkProfile profile = evaluated.empty() ? NetworkProfile::Public : evaluated.front();
    const std::uint16_t port = listening_port.value_or(0);
    const json::Value all_profiles = profile_words(
        {NetworkProfile::Domain, NetworkProfile::Private, NetworkProfile::Public});
    json::Value out = json::Value::array();
    out.get_ref<json::Value::array_t&>().reserve(snapshot.rules.size());
    for (const FirewallRule& rule : snapshot.rules) {
        const RuleMatch match = match_rule(rule, context, profile, Protocol::Tcp, port);
        std::string_view disposition = "none";
        if (rule.action == RuleAction::Block && match == RuleMatch::Matches) {
            disposition = rule.source == RuleSource::Local ? "remove_after_allow_verified" : "diagnose_only";
        }
        json::Value entry = json::Value::object();
        entry.get_ref<json::Value::object_t&>().reserve(8);
        entry["name"] = rule.name;
        entry["action"] = std::string(action_word(rule.action));
        entry["protocol"] = std::string(protocol_word(rule.protocol));
        entry["profiles"] = rule.profiles ? profile_words(*rule.profiles) : all_profiles;
        entry["applicationName"] = rule.application_name ? json::Value(*rule.application_name) : json::Value();
        entry["source"] = std::string(source_word(rule.source));
        entry["match"] = std::string(match_word(match));
        entry["repairDisposition"] = std::string(disposition);
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace vokta::firewall
