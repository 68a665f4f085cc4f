#include "desktop/lan/firewall/firewall_snapshot.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "desktop/lan/firewall/canonical_text.hpp"

namespace vokta::firewall {
namespace {

constexpr std::int32_t mask_all = 0x7FFFFFFF;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// The trimmed, non-empty pieces between the commas.
std::vector<std::string_view> pieces(std::string_view text) {
    std::vector<std::string_view> out;
    while (true) {
        const auto comma = text.find(',');
        const auto piece = trim(text.substr(0, comma));
        if (!piece.empty()) out.push_back(piece);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

// Digits with an optional leading "+", up to `limit`; a longer run is reported as above it.
std::optional<std::uint64_t> decimal(std::string_view text, std::uint64_t limit) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > limit) value = limit + 1;
    }
    return value;
}

std::optional<std::uint16_t> port_number(std::string_view text) {
    const auto value = decimal(text, 65535);
    if (!value || *value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

bool is_any_word(std::string_view text) { return text.empty() || text == "*" || equals_ascii_ci(text, "any"); }

AddrSpec keyword(std::string_view piece) { return AddrSpec{AddrKind::Keyword, std::string(piece)}; }

// The prefix length of a mask whose one bits are contiguous from the top.
std::optional<std::uint8_t> mask_prefix(std::uint32_t mask) {
    std::uint8_t ones = 0;
    while (ones < 32 && (mask & (0x80000000u >> ones)) != 0) ++ones;
    const std::uint32_t expected = ones == 0 ? 0 : ~std::uint32_t{0} << (32 - ones);
    if (mask != expected) return std::nullopt;
    return ones;
}

AddressSet parse_addresses(std::string_view text, bool remote) {
    const auto trimmed = trim(text);
    if (is_any_word(trimmed)) return {};
    const auto parts = pieces(trimmed);
    if (parts.empty()) return {};
    if (remote && parts.size() == 1 && equals_ascii_ci(parts.front(), "localsubnet")) {
        return AddressSet{AddressSet::Form::LocalSubnet};
    }
    AddressSet out{AddressSet::Form::Set};
    for (std::string_view piece : parts) out.entries.push_back(parse_addr_spec(piece));
    return out;
}

std::string_view interface_type_word(InterfaceType type) {
    switch (type) {
        case InterfaceType::Wireless: return "wireless";
        case InterfaceType::Lan: return "lan";
        case InterfaceType::RemoteAccess: return "remote_access";
    }
    return "lan";
}

void append_port_set(std::string& out, const PortSet& set) {
    switch (set.form) {
        case PortSet::Form::Any: out.append(R"("any")"); return;
        case PortSet::Form::Unresolved: out.append(R"("unresolved")"); return;
        case PortSet::Form::Ports: break;
    }
    canonical::keyed_list(out, "ports", set.ports, [&](const PortRange& range) {
        out.append(R"({"hi":)");
        canonical::number(out, range.hi);
        out.append(R"(,"lo":)");
        canonical::number(out, range.lo);
        out.push_back('}');
    });
}

void append_addr_spec(std::string& out, const AddrSpec& spec) {
    switch (spec.kind) {
        case AddrKind::Ip:
            out.append(R"({"kind":"ip","value":)");
            canonical::quoted(out, spec.text);
            break;
        case AddrKind::Cidr:
            out.append(R"({"kind":"cidr","value":{"ip":)");
            canonical::quoted(out, spec.text);
            out.append(R"(,"prefix":)");
            canonical::number(out, spec.prefix);
            out.push_back('}');
            break;
        case AddrKind::Range:
            out.append(R"({"kind":"range","value":{"hi":)");
            canonical::quoted(out, spec.hi);
            out.append(R"(,"lo":)");
            canonical::quoted(out, spec.text);
            out.push_back('}');
            break;
        case AddrKind::Keyword:
            out.append(R"({"kind":"keyword","value":)");
            canonical::quoted(out, spec.text);
            break;
    }
    out.push_back('}');
}

void append_address_set(std::string& out, const AddressSet& set) {
    switch (set.form) {
        case AddressSet::Form::Any: out.append(R"("any")"); return;
        case AddressSet::Form::LocalSubnet: out.append(R"("local_subnet")"); return;
        case AddressSet::Form::Unresolved: out.append(R"("unresolved")"); return;
        case AddressSet::Form::Set: break;
    }
    canonical::keyed_list(out, "set", set.entries, [&](const AddrSpec& spec) { append_addr_spec(out, spec); });
}

void append_interfaces(std::string& out, const InterfaceSet& set) {
    switch (set.form) {
        case InterfaceSet::Form::Any: out.append(R"("any")"); return;
        case InterfaceSet::Form::Unresolved: out.append(R"("unresolved")"); return;
        case InterfaceSet::Form::Set: break;
    }
    canonical::keyed_list(out, "set", set.names, [&](const std::string& name) { canonical::quoted(out, name); });
}

void append_interface_types(std::string& out, const InterfaceTypeSet& set) {
    switch (set.form) {
        case InterfaceTypeSet::Form::All: out.append(R"("all")"); return;
        case InterfaceTypeSet::Form::Unresolved: out.append(R"("unresolved")"); return;
        case InterfaceTypeSet::Form::Types: break;
    }
    canonical::keyed_list(out, "types", set.types,
                          [&](InterfaceType type) { canonical::word(out, interface_type_word(type)); });
}

}  // namespace

json::Value profile_words(const std::vector<NetworkProfile>& profiles) {
    json::Value out = json::Value::array();
    for (NetworkProfile profile : profiles) out.push_back(std::string(profile_word(profile)));
    return out;
}

void append_profile_words(std::string& out, const std::vector<NetworkProfile>& profiles) {
    canonical::list(out, profiles, [&](NetworkProfile profile) { canonical::word(out, profile_word(profile)); });
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool equals_ascii_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
    if (text.size() > 15) return std::nullopt;
    std::uint32_t value = 0;
    for (int octet = 0; octet < 4; ++octet) {
        const auto dot = text.find('.');
        const auto part = octet == 3 ? text : text.substr(0, dot);
        if (octet < 3 && dot == std::string_view::npos) return std::nullopt;
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0')) return std::nullopt;
        std::uint32_t number = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + static_cast<std::uint32_t>(c - '0');
        }
        if (number > 255) return std::nullopt;
        value = value << 8 | number;
        if (octet < 3) text.remove_prefix(dot + 1);
    }
    return value;
}

PortSet parse_ports(std::string_view text) {
    const auto trimmed = trim(text);
    if (is_any_word(trimmed)) return {};
    PortSet out{PortSet::Form::Ports};
    for (std::string_view piece : pieces(trimmed)) {
        const auto dash = piece.find('-');
        if (dash != std::string_view::npos) {
            const auto a = port_number(trim(piece.substr(0, dash)));
            const auto b = port_number(trim(piece.substr(dash + 1)));
            if (!a || !b) return PortSet{PortSet::Form::Unresolved};
            out.ports.push_back(PortRange{std::min(*a, *b), std::max(*a, *b)});
        } else {
            const auto n = port_number(piece);
            if (!n) return PortSet{PortSet::Form::Unresolved};
            out.ports.push_back(PortRange{*n, *n});
        }
    }
    if (out.ports.empty()) return {};
    return out;
}

AddrSpec parse_addr_spec(std::string_view piece) {
    piece = trim(piece);
    if (const auto slash = piece.find('/'); slash != std::string_view::npos) {
        const auto address = trim(piece.substr(0, slash));
        const auto suffix = trim(piece.substr(slash + 1));
        if (!parse_ipv4(address)) return keyword(piece);
        if (const auto prefix = decimal(suffix, 32)) {
            if (*prefix > 32) return keyword(piece);
            return AddrSpec{AddrKind::Cidr, std::string(address), {}, static_cast<std::uint8_t>(*prefix)};
        }
        const auto mask = parse_ipv4(suffix);
        const auto prefix = mask ? mask_prefix(*mask) : std::nullopt;
        if (!prefix) return keyword(piece);
        return AddrSpec{AddrKind::Cidr, std::string(address), {}, *prefix};
    }
    if (const auto dash = piece.find('-'); dash != std::string_view::npos) {
        const auto lo = trim(piece.substr(0, dash));
        const auto hi = trim(piece.substr(dash + 1));
        if (!parse_ipv4(lo) || !parse_ipv4(hi)) return keyword(piece);
        return AddrSpec{AddrKind::Range, std::string(lo), std::string(hi)};
    }
    if (parse_ipv4(piece)) return AddrSpec{AddrKind::Ip, std::string(piece)};
    return keyword(piece);
}

AddressSet parse_local_addresses(std::string_view text) { return parse_addresses(text, false); }

AddressSet parse_remote_addresses(std::string_view text) { return parse_addresses(text, true); }

InterfaceTypeSet parse_interface_types(std::string_view text) {
    const auto trimmed = trim(text);
    if (trimmed.empty() || equals_ascii_ci(trimmed, "all")) return {};
    InterfaceTypeSet out{InterfaceTypeSet::Form::Types};
    for (std::string_view piece : pieces(trimmed)) {
        const auto word = ascii_lower(piece);
        if (word == "wireless") {
            out.types.push_back(InterfaceType::Wireless);
        } else if (word == "lan") {
            out.types.push_back(InterfaceType::Lan);
        } else if (word == "remoteaccess") {
            out.types.push_back(InterfaceType::RemoteAccess);
        } else {
            return InterfaceTypeSet{InterfaceTypeSet::Form::Unresolved};
        }
    }
    if (out.types.empty()) return {};
    return out;
}

std::vector<NetworkProfile> profiles_from_mask(std::int32_t mask) {
    if (mask == mask_all) return {NetworkProfile::Domain, NetworkProfile::Private, NetworkProfile::Public};
    std::vector<NetworkProfile> out;
    if ((mask & 1) != 0) out.push_back(NetworkProfile::Domain);
    if ((mask & 2) != 0) out.push_back(NetworkProfile::Private);
    if ((mask & 4) != 0) out.push_back(NetworkProfile::Public);
    return out;
}

bool rule_name_taken(const std::vector<FirewallRule>& rules, std::string_view name, std::string_view program,
                     bool strict) {
    for (const FirewallRule& rule : rules) {
        if (!equals_ascii_ci(rule.name, name)) continue;
        if (!rule.application_name || !equals_ascii_ci(*rule.application_name, program)) return true;
        if (strict && rule.source != RuleSource::Local) return true;
    }
    return false;
}

std::string_view profile_word(NetworkProfile profile) {
    switch (profile) {
        case NetworkProfile::Domain: return "domain";
        case NetworkProfile::Private: return "private";
        case NetworkProfile::Public: return "public";
    }
    return "public";
}

std::string_view action_word(RuleAction action) { return action == RuleAction::Allow ? "allow" : "block"; }

std::string_view protocol_word(RuleProtocol protocol) {
    switch (protocol) {
        case RuleProtocol::Tcp: return "tcp";
        case RuleProtocol::Udp: return "udp";
        case RuleProtocol::Any: return "any";
        case RuleProtocol::Other: return "other";
    }
    return "other";
}

std::string_view source_word(RuleSource source) {
    switch (source) {
        case RuleSource::Local: return "local";
        case RuleSource::GroupPolicy: return "group_policy";
        case RuleSource::Dynamic: return "dynamic";
        case RuleSource::Generated: return "generated";
        case RuleSource::Hardcoded: return "hardcoded";
        case RuleSource::Unknown: return "unknown";
    }
    return "unknown";
}

std::string_view inbound_action_word(InboundAction action) {
    switch (action) {
        case InboundAction::Allow: return "allow";
        case InboundAction::Block: return "block";
        case InboundAction::Unknown: return "unknown";
    }
    return "unknown";
}

std::string_view merge_word(LocalRuleMerge merge) {
    switch (merge) {
        case LocalRuleMerge::Allowed: return "allowed";
        case LocalRuleMerge::Blocked: return "blocked";
        case LocalRuleMerge::Unknown: return "unknown";
    }
    return "unknown";
}

void append_rule_json(std::string& out, const FirewallRule& rule) {
    static constexpr std::string_view group_states[] = {"enabled", "disabled", "unknown"};
    out.append(R"({"action":)");
    canonical::word(out, action_word(rule.action));
    out.append(R"(,"applicationName":)");
    canonical::optional_text(out, rule.application_name);
    out.append(rule.direction == RuleDirection::In ? R"(,"direction":"in")" : R"(,"direction":"out")");
    out.append(R"(,"displayName":null,"enabled":)");
    canonical::boolean(out, rule.enabled);
    out.append(R"(,"group":)");
    canonical::optional_text(out, rule.group);
    out.append(R"(,"groupState":)");
    if (rule.group_state) {
        canonical::word(out, group_states[static_cast<std::size_t>(*rule.group_state)]);
    } else {
        out.append("null");
    }
    out.append(R"(,"hasAppContainer":)");
    canonical::boolean(out, rule.has_app_container);
    out.append(R"(,"hasUnresolvedConditions":)");
    canonical::boolean(out, rule.has_unresolved_conditions);
    out.append(R"(,"interfaceTypes":)");
    append_interface_types(out, rule.interface_types);
    out.append(R"(,"interfaces":)");
    append_interfaces(out, rule.interfaces);
    out.append(R"(,"localAddresses":)");
    append_address_set(out, rule.local_addresses);
    out.append(R"(,"localPorts":)");
    append_port_set(out, rule.local_ports);
    out.append(R"(,"name":)");
    canonical::quoted(out, rule.name);
    out.append(R"(,"profiles":)");
    if (rule.profiles) {
        out.append(R"({"set":)");
        append_profile_words(out, *rule.profiles);
        out.push_back('}');
    } else {
        out.append(R"("all")");
    }
    out.append(R"(,"protocol":)");
    canonical::word(out, protocol_word(rule.protocol));
    out.append(R"(,"remoteAddresses":)");
    append_address_set(out, rule.remote_addresses);
    out.append(R"(,"remotePorts":)");
    append_port_set(out, rule.remote_ports);
    out.append(R"(,"serviceName":)");
    canonical::optional_text(out, rule.service_name);
    out.append(R"(,"source":)");
    canonical::word(out, source_word(rule.source));
    out.push_back('}');
}

void append_policy_json(std::string& out, const FirewallProfilePolicy& policy) {
    out.append(R"({"allowInboundRules":)");
    canonical::optional_bool(out, policy.allow_inbound_rules);
    out.append(R"(,"blockAllInbound":)");
    canonical::optional_bool(out, policy.block_all_inbound);
    out.append(R"(,"defaultInboundAction":)");
    canonical::word(out, inbound_action_word(policy.default_inbound_action));
    out.append(R"(,"excludedOnSelectedInterface":)");
    canonical::boolean(out, policy.excluded_on_selected_interface);
    out.append(R"(,"firewallEnabled":)");
    canonical::optional_bool(out, policy.firewall_enabled);
    out.append(R"(,"localRuleMerge":)");
    canonical::word(out, merge_word(policy.local_rule_merge));
    out.append(R"(,"profile":)");
    canonical::word(out, profile_word(policy.profile));
    out.push_back('}');
}

}  // namespace vokta::firewall
