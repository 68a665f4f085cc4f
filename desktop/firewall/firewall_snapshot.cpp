#include "desktop/firewall/firewall_snapshot.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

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

json::Value port_set_json(const PortSet& set) {
    switch (set.form) {
        case PortSet::Form::Any: return "any";
        case PortSet::Form::Unresolved: return "unresolved";
        case PortSet::Form::Ports: break;
    }
    json::Value ports = json::Value::array();
    for (const PortRange& range : set.ports) ports.push_back(json::map_object({{"hi", range.hi}, {"lo", range.lo}}));
    return json::map_object({{"ports", std::move(ports)}});
}

json::Value addr_spec_json(const AddrSpec& spec) {
    switch (spec.kind) {
        case AddrKind::Ip: return json::map_object({{"kind", "ip"}, {"value", spec.text}});
        case AddrKind::Cidr:
            return json::map_object(
                {{"kind", "cidr"}, {"value", json::map_object({{"ip", spec.text}, {"prefix", spec.prefix}})}});
        case AddrKind::Range:
            return json::map_object({{"kind", "range"}, {"value", json::map_object({{"hi", spec.hi}, {"lo", spec.text}})}});
        case AddrKind::Keyword: break;
    }
    return json::map_object({{"kind", "keyword"}, {"value", spec.text}});
}

json::Value address_set_json(const AddressSet& set) {
    switch (set.form) {
        case AddressSet::Form::Any: return "any";
        case AddressSet::Form::LocalSubnet: return "local_subnet";
        case AddressSet::Form::Unresolved: return "unresolved";
        case AddressSet::Form::Set: break;
    }
    json::Value entries = json::Value::array();
    for (const AddrSpec& spec : set.entries) entries.push_back(addr_spec_json(spec));
    return json::map_object({{"set", std::move(entries)}});
}

std::string_view interface_type_word(InterfaceType type) {
    switch (type) {
        case InterfaceType::Wireless: return "wireless";
        case InterfaceType::Lan: return "lan";
        case InterfaceType::RemoteAccess: return "remote_access";
    }
    return "lan";
}

json::Value optional_text(const std::optional<std::string>& text) { return text ? json::Value(*text) : json::Value(); }

json::Value optional_bool(const std::optional<bool>& value) { return value ? json::Value(*value) : json::Value(); }

}  // namespace

json::Value profile_words(const std::vector<NetworkProfile>& profiles) {
    json::Value out = json::Value::array();
    for (NetworkProfile profile : profiles) out.push_back(std::string(profile_word(profile)));
    return out;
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

json::Value rule_json(const FirewallRule& rule) {
    json::Value interfaces = "any";
    if (rule.interfaces.form == InterfaceSet::Form::Unresolved) interfaces = "unresolved";
    if (rule.interfaces.form == InterfaceSet::Form::Set) {
        interfaces = json::map_object({{"set", rule.interfaces.names}});
    }
    json::Value types = "all";
    if (rule.interface_types.form == InterfaceTypeSet::Form::Unresolved) types = "unresolved";
    if (rule.interface_types.form == InterfaceTypeSet::Form::Types) {
        json::Value list = json::Value::array();
        for (InterfaceType type : rule.interface_types.types) list.push_back(std::string(interface_type_word(type)));
        types = json::map_object({{"types", std::move(list)}});
    }
    json::Value group_state;
    if (rule.group_state) {
        static constexpr std::string_view words[] = {"enabled", "disabled", "unknown"};
        group_state = std::string(words[static_cast<std::size_t>(*rule.group_state)]);
    }
    // Written in the byte order of the keys, as map_object would sort them, without its copies.
    json::Value out = json::Value::object();
    out["action"] = std::string(action_word(rule.action));
    out["applicationName"] = optional_text(rule.application_name);
    out["direction"] = rule.direction == RuleDirection::In ? "in" : "out";
    out["displayName"] = nullptr;
    out["enabled"] = rule.enabled;
    out["group"] = optional_text(rule.group);
    out["groupState"] = std::move(group_state);
    out["hasAppContainer"] = rule.has_app_container;
    out["hasUnresolvedConditions"] = rule.has_unresolved_conditions;
    out["interfaceTypes"] = std::move(types);
    out["interfaces"] = std::move(interfaces);
    out["localAddresses"] = address_set_json(rule.local_addresses);
    out["localPorts"] = port_set_json(rule.local_ports);
    out["name"] = rule.name;
    out["profiles"] = rule.profiles ? json::map_object({{"set", profile_words(*rule.profiles)}}) : json::Value("all");
    out["protocol"] = std::string(protocol_word(rule.protocol));
    out["remoteAddresses"] = address_set_json(rule.remote_addresses);
    out["remotePorts"] = port_set_json(rule.remote_ports);
    out["serviceName"] = optional_text(rule.service_name);
    out["source"] = std::string(source_word(rule.source));
    return out;
}

json::Value policy_json(const FirewallProfilePolicy& policy) {
    return json::map_object({
        {"profile", std::string(profile_word(policy.profile))},
        {"firewallEnabled", optional_bool(policy.firewall_enabled)},
        {"blockAllInbound", optional_bool(policy.block_all_inbound)},
        {"allowInboundRules", optional_bool(policy.allow_inbound_rules)},
        {"defaultInboundAction", std::string(inbound_action_word(policy.default_inbound_action))},
        {"localRuleMerge", std::string(merge_word(policy.local_rule_merge))},
        {"excludedOnSelectedInterface", policy.excluded_on_selected_interface},
    });
}

}  // namespace vokta::firewall
