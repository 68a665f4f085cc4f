#include "platform/firewall/machine_files.hpp"

#include <cctype>
#include <algorithm>
#include <charconv>
#include <climits>

#include <fmt/format.h>

#include "common/json/decode.hpp"
#include "platform/device_nodes/device_node_set.hpp"
#include "platform/device_nodes/machine_folder.hpp"

namespace {

struct ErrorFile {
    std::string hresult;
    std::optional<std::string> message;
};

struct ComFile {
    std::optional<ErrorFile> init_error;
};

// Every property optional: an absent one keeps the firewall's default.
struct RuleFile {
    std::optional<std::string> name, description, application_name, service_name, local_ports, remote_ports,
        local_addresses, remote_addresses, interface_types, grouping;
    std::optional<std::int32_t> protocol, direction, profiles, action;
    std::optional<bool> enabled;
    std::optional<std::vector<std::string>> interfaces;
    std::optional<vokta::platform::RuleInterfacesKind> interfaces_kind;
    std::optional<bool> rule_interface;
};

struct ProfileFile {
    std::int32_t type = 0;
    std::optional<std::int32_t> firewall_enabled, block_all_inbound, default_inbound_action;
};

struct FailureFile {
    vokta::platform::FirewallOperation operation;
    std::optional<std::string> rule;
    std::optional<std::string> property;
    std::string hresult;
    std::optional<std::string> message;
    std::optional<std::uint32_t> times;
};

struct FirewallFile {
    std::int32_t modify_state = 0;
    std::int32_t current_profiles = vokta::platform::profile_private;
    std::vector<ProfileFile> profiles;
    std::vector<RuleFile> rules;
    std::vector<FailureFile> failures;
};

struct ConnectionFile {
    std::optional<std::string> adapter_id;
    bool connected = true;
    std::int32_t category = 0;
    std::optional<ErrorFile> adapter_id_error;
    std::optional<ErrorFile> connected_error;
    std::optional<ErrorFile> category_error;
};

struct NetworkListFile {
    std::optional<ErrorFile> error;
    std::vector<ConnectionFile> connections;
};

}  // namespace

template <>
struct vokta::json::Record<ErrorFile> {
    static constexpr std::string_view name = "Error";
    static constexpr auto fields = std::tuple{field("hresult", &ErrorFile::hresult),
                                              field("message", &ErrorFile::message)};
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct vokta::json::Record<ComFile> {
    static constexpr std::string_view name = "Com";
    static constexpr auto fields = std::tuple{field("init_error", &ComFile::init_error)};
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct vokta::json::Record<RuleFile> {
    using T = RuleFile;
    static constexpr std::string_view name = "Rule";
    static constexpr auto fields = std::tuple{
        field("Name", &T::name),
        field("Description", &T::description),
        field("ApplicationName", &T::application_name),
        field("ServiceName", &T::service_name),
        field("LocalPorts", &T::local_ports),
        field("RemotePorts", &T::remote_ports),
        field("LocalAddresses", &T::local_addresses),
        field("RemoteAddresses", &T::remote_addresses),
        field("InterfaceTypes", &T::interface_types),
        field("Grouping", &T::grouping),
        field("Protocol", &T::protocol),
        field("Direction", &T::direction),
        field("Profiles", &T::profiles),
        field("Action", &T::action),
        field("Enabled", &T::enabled),
        field("Interfaces", &T::interfaces),
        field("InterfacesKind", &T::interfaces_kind),
        field("RuleInterface", &T::rule_interface),
    };
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct vokta::json::Enum<vokta::platform::RuleInterfacesKind> {
    using K = vokta::platform::RuleInterfacesKind;
    static constexpr std::pair<K, std::string_view> variants[] = {
        {K::Empty, "empty"},
        {K::Null, "null"},
        {K::MissingArray, "missing_array"},
        {K::UnreadableBounds, "unreadable_bounds"},
        {K::Array, "array"},
        {K::Other, "other"},
    };
    static constexpr std::string_view expecting = "a kind of Interfaces value";
};

template <>
struct vokta::json::Record<ProfileFile> {
    using T = ProfileFile;
    static constexpr std::string_view name = "Profile";
    static constexpr auto fields = std::tuple{
        field("type", &T::type),
        field("FirewallEnabled", &T::firewall_enabled),
        field("BlockAllInboundTraffic", &T::block_all_inbound),
        field("DefaultInboundAction", &T::default_inbound_action),
    };
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct vokta::json::Enum<vokta::platform::FirewallOperation> {
    using O = vokta::platform::FirewallOperation;
    static constexpr std::pair<O, std::string_view> variants[] = {
        {O::Open, "open"},
        {O::ModifyState, "modify_state"},
        {O::Rules, "rules"},
        {O::CreateRule, "create_rule"},
        {O::Item, "item"},
        {O::Add, "add"},
        {O::Remove, "remove"},
        {O::Enumerate, "enumerate"},
        {O::Read, "read"},
        {O::Write, "write"},
        {O::Profile, "profile"},
        {O::CurrentProfiles, "current_profiles"},
        {O::CastEnumerator, "cast_enumerator"},
    };
    static constexpr std::string_view expecting = "a firewall operation";
};

template <>
struct vokta::json::Record<FailureFile> {
    using T = FailureFile;
    static constexpr std::string_view name = "Failure";
    static constexpr auto fields = std::tuple{
        field("operation", &T::operation), field("rule", &T::rule),       field("property", &T::property),
        field("hresult", &T::hresult),     field("message", &T::message), field("times", &T::times),
    };
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct vokta::json::Record<FirewallFile> {
    using T = FirewallFile;
    static constexpr std::string_view name = "Firewall";
    static constexpr auto fields = std::tuple{
        field("modify_state", &T::modify_state).with_default(),
        field("current_profiles", &T::current_profiles).with_default(),
        field("profiles", &T::profiles).with_default(),
        field("rules", &T::rules).with_default(),
        field("failures", &T::failures).with_default(),
    };
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct vokta::json::Record<ConnectionFile> {
    using T = ConnectionFile;
    static constexpr std::string_view name = "Connection";
    static constexpr auto fields = std::tuple{
        field("adapter_id", &T::adapter_id),
        field("connected", &T::connected).with_default(),
        field("category", &T::category).with_default(),
        field("adapter_id_error", &T::adapter_id_error),
        field("connected_error", &T::connected_error),
        field("category_error", &T::category_error),
    };
    static constexpr bool deny_unknown_fields = true;
};

template <>
struct vokta::json::Record<NetworkListFile> {
    using T = NetworkListFile;
    static constexpr std::string_view name = "NetworkList";
    static constexpr auto fields = std::tuple{field("error", &T::error),
                                              field("connections", &T::connections).with_default()};
    static constexpr bool deny_unknown_fields = true;
};

namespace vokta::platform {
namespace {

std::string hresult_text(std::uint32_t hresult) { return fmt::format("0x{:08X}", hresult); }

std::expected<ComError, std::string> read_error(const ErrorFile& file, std::string_view where) {
    const auto hresult = parse_hresult_text(file.hresult);
    if (!hresult) return std::unexpected(std::string(where) + ": hresult is not 0x and eight hex digits");
    return com_error(*hresult, file.message);
}

std::expected<std::optional<ComError>, std::string> read_optional_error(const std::optional<ErrorFile>& file,
                                                                        std::string_view where) {
    if (!file) return std::optional<ComError>{};
    auto error = read_error(*file, where);
    if (!error) return std::unexpected(std::move(error.error()));
    return std::optional<ComError>{std::move(*error)};
}

bool is_property_name(std::string_view name) {
    if (name == rule_enabled_name || name == rule_interfaces_name) return true;
    for (auto setting : {ProfileSetting::FirewallEnabled, ProfileSetting::BlockAllInboundTraffic,
                         ProfileSetting::DefaultInboundAction}) {
        if (profile_setting_name(setting) == name) return true;
    }
    for (std::size_t i = 0; i < rule_text_count; ++i) {
        if (rule_property_name(static_cast<RuleText>(i)) == name) return true;
    }
    for (std::size_t i = 0; i < rule_number_count; ++i) {
        if (rule_property_name(static_cast<RuleNumber>(i)) == name) return true;
    }
    return false;
}

RuleRecord read_rule(RuleFile& file) {
    RuleRecord rule = RuleRecord::firewall_defaults();
    std::optional<std::string>* texts[] = {
        &file.name,         &file.description,     &file.application_name, &file.service_name,    &file.local_ports,
        &file.remote_ports, &file.local_addresses, &file.remote_addresses, &file.interface_types, &file.grouping};
    for (std::size_t i = 0; i < rule_text_count; ++i) {
        if (*texts[i]) rule.texts[i] = std::move(**texts[i]);
    }
    const std::optional<std::int32_t>* numbers[] = {&file.protocol, &file.direction, &file.profiles, &file.action};
    for (std::size_t i = 0; i < rule_number_count; ++i) {
        if (*numbers[i]) rule.numbers[i] = **numbers[i];
    }
    if (file.enabled) rule.enabled = *file.enabled;
    if (file.interfaces) {
        rule.interfaces.kind = RuleInterfacesKind::Array;
        rule.interfaces.names = std::move(*file.interfaces);
    }
    if (file.interfaces_kind) rule.interfaces.kind = *file.interfaces_kind;
    if (rule.interfaces.kind != RuleInterfacesKind::Array) rule.interfaces.names.clear();
    if (file.rule_interface) rule.rule_interface = *file.rule_interface;
    return rule;
}

std::optional<std::uint64_t> hex_value(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

RuleRecord RuleRecord::firewall_defaults() {
    RuleRecord rule;
    rule.text(RuleText::LocalAddresses) = "*";
    rule.text(RuleText::RemoteAddresses) = "*";
    rule.text(RuleText::InterfaceTypes) = "All";
    rule.number(RuleNumber::Protocol) = protocol_any;
    rule.number(RuleNumber::Direction) = direction_in;
    rule.number(RuleNumber::Profiles) = profiles_all;
    rule.number(RuleNumber::Action) = action_allow;
    return rule;
}

ComError com_error(std::uint32_t hresult, const std::optional<std::string>& message) {
    return ComError{hresult, format_hresult(hresult, message)};
}

std::string_view firewall_operation_name(FirewallOperation operation) {
    for (const auto& [variant, name] : json::Enum<FirewallOperation>::variants) {
        if (variant == operation) return name;
    }
    return "";
}

std::expected<MachineCom, std::string> parse_machine_com(std::string_view text) {
    auto file = json::decode_text<ComFile>(text);
    if (!file) return std::unexpected(file.error().to_string());
    auto error = read_optional_error(file->init_error, "init_error");
    if (!error) return std::unexpected(std::move(error.error()));
    return MachineCom{std::move(*error)};
}

std::expected<MachineFirewall, std::string> parse_machine_firewall(std::string_view text) {
    auto file = json::decode_text<FirewallFile>(text);
    if (!file) return std::unexpected(file.error().to_string());
    MachineFirewall out;
    out.modify_state = file->modify_state;
    out.current_profiles = file->current_profiles;
    for (const ProfileFile& profile : file->profiles) {
        const auto index = profile_index(profile.type);
        if (!index) return std::unexpected("profile: type is 1, 2 or 4");
        ProfileSettings& settings = out.profiles[*index];
        if (profile.firewall_enabled) settings[0] = *profile.firewall_enabled;
        if (profile.block_all_inbound) settings[1] = *profile.block_all_inbound;
        if (profile.default_inbound_action) settings[2] = *profile.default_inbound_action;
    }
    for (RuleFile& rule : file->rules) out.rules.push_back(read_rule(rule));
    for (FailureFile& failure : file->failures) {
        const auto hresult = parse_hresult_text(failure.hresult);
        if (!hresult) return std::unexpected("failure: hresult is not 0x and eight hex digits");
        if (failure.property && !is_property_name(*failure.property)) {
            return std::unexpected("failure: unknown property " + *failure.property);
        }
        if (failure.times && *failure.times == 0) return std::unexpected("failure: times is at least 1");
        out.failures.push_back(FirewallFailure{failure.operation, std::move(failure.rule), std::move(failure.property),
                                               *hresult, std::move(failure.message), failure.times});
    }
    return out;
}

std::expected<MachineNetworkList, std::string> parse_machine_network_list(std::string_view text) {
    auto file = json::decode_text<NetworkListFile>(text);
    if (!file) return std::unexpected(file.error().to_string());
    MachineNetworkList out;
    auto error = read_optional_error(file->error, "error");
    if (!error) return std::unexpected(std::move(error.error()));
    out.error = std::move(*error);
    for (const ConnectionFile& entry : file->connections) {
        NetworkConnection connection{Guid{}, entry.connected, entry.category};
        if (entry.adapter_id) {
            const auto guid = parse_guid(*entry.adapter_id);
            if (!guid) return std::unexpected("connection: adapter_id is not a GUID");
            connection.adapter_id = *guid;
        }
        const std::pair<const std::optional<ErrorFile>*, std::string_view> errors[] = {
            {&entry.adapter_id_error, "adapter_id_error"},
            {&entry.connected_error, "connected_error"},
            {&entry.category_error, "category_error"},
        };
        std::optional<ComError> failed[3];
        for (std::size_t i = 0; i < 3; ++i) {
            auto read = read_optional_error(*errors[i].first, errors[i].second);
            if (!read) return std::unexpected(std::move(read.error()));
            failed[i] = std::move(*read);
        }
        if (failed[0]) {
            connection.adapter_id = std::unexpected(*failed[0]);
        } else if (!entry.adapter_id) {
            return std::unexpected("connection: adapter_id or adapter_id_error is required");
        }
        if (failed[1]) connection.connected = std::unexpected(*failed[1]);
        if (failed[2]) connection.category = std::unexpected(*failed[2]);
        out.connections.push_back(std::move(connection));
    }
    return out;
}

std::optional<std::size_t> profile_index(std::int32_t profile_type) {
    switch (profile_type) {
        case profile_domain: return 0;
        case profile_private: return 1;
        case profile_public: return 2;
        default: return std::nullopt;
    }
}

std::string_view profile_word(std::size_t index) {
    static constexpr std::string_view words[] = {"domain", "private", "public"};
    return index < 3 ? words[index] : "";
}

MachineProfileRows default_profile_rows() {
    MachineProfileRows out;
    for (std::string_view name : {"Domain", "Private", "Public"}) {
        out.rows.push_back(
            ProfileRow{std::string(name), 1, 1, std::vector<std::optional<std::string>>{std::string("NotConfigured")}});
    }
    return out;
}

namespace {

constexpr std::uint32_t hresult_wbem_not_found = 0x80041002;  // WBEM_E_NOT_FOUND

ComError property_missing() { return com_error(hresult_wbem_not_found, "Not found"); }

ComResult<std::int32_t> row_number(const json::Value& row, std::string_view key, bool& valid) {
    const auto found = row.find(std::string(key));
    if (found == row.end()) return std::unexpected(property_missing());
    if (!found->is_number_integer()) {
        valid = false;
        return 0;
    }
    const auto value = found->get<std::int64_t>();
    if (value < INT32_MIN || value > INT32_MAX) valid = false;
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::expected<MachineProfileRows, std::string> parse_machine_profile_rows(std::string_view text) {
    static constexpr std::pair<ProfileQueryStep, std::string_view> steps[] = {
        {ProfileQueryStep::Locator, "locator"},
        {ProfileQueryStep::Connect, "connect"},
        {ProfileQueryStep::Blanket, "blanket"},
        {ProfileQueryStep::Query, "query"},
    };
    auto file = json::parse(text);
    if (!file) return std::unexpected(file.error().to_string());
    if (!file->is_object()) return std::unexpected("the file is no object");
    MachineProfileRows out;
    for (const auto& [key, value] : file->items()) {
        if (key == "error") {
            if (!value.is_object() || !value.contains("step") || !value.contains("hresult") ||
                !value["step"].is_string() || !value["hresult"].is_string()) {
                return std::unexpected("error: needs a step and an hresult");
            }
            const auto step = std::ranges::find(steps, value["step"].get<std::string>(),
                                                &std::pair<ProfileQueryStep, std::string_view>::second);
            if (step == std::end(steps)) return std::unexpected("error: unknown step");
            const auto hresult = parse_hresult_text(value["hresult"].get<std::string>());
            if (!hresult) return std::unexpected("error: hresult is not 0x and eight hex digits");
            std::optional<std::string> message;
            if (const auto m = value.find("message"); m != value.end()) {
                if (!m->is_string()) return std::unexpected("error: message is a text");
                message = m->get<std::string>();
            }
            out.error = ProfileQueryError{step->first, com_error(*hresult, message)};
        } else if (key == "rows") {
            if (!value.is_array()) return std::unexpected("rows: an array");
            for (const json::Value& row : value) {
                if (!row.is_object()) return std::unexpected("row: an object");
                for (const auto& [name, member] : row.items()) {
                    if (name != "Name" && name != "AllowInboundRules" && name != "AllowLocalFirewallRules" &&
                        name != "DisabledInterfaceAliases") {
                        return std::unexpected("row: unknown property " + name);
                    }
                }
                ProfileRow entry{std::unexpected(property_missing()), 0, 0, std::nullopt};
                if (const auto name = row.find("Name"); name != row.end()) {
                    if (!name->is_string()) return std::unexpected("row: Name is a text");
                    entry.name = name->get<std::string>();
                }
                bool valid = true;
                entry.allow_inbound_rules = row_number(row, "AllowInboundRules", valid);
                entry.allow_local_firewall_rules = row_number(row, "AllowLocalFirewallRules", valid);
                if (!valid) return std::unexpected("row: the two switches are 32-bit integers");
                if (const auto aliases = row.find("DisabledInterfaceAliases");
                    aliases != row.end() && aliases->is_array()) {
                    entry.disabled_interface_aliases.emplace();
                    for (const json::Value& alias : *aliases) {
                        entry.disabled_interface_aliases->push_back(
                            alias.is_string() ? std::optional(alias.get<std::string>()) : std::nullopt);
                    }
                }
                out.rows.push_back(std::move(entry));
            }
        } else {
            return std::unexpected("unknown member " + key);
        }
    }
    return out;
}

std::string machine_firewall_text(const MachineFirewall& firewall) {
    json::Value file = json::Value::object();
    file["modify_state"] = firewall.modify_state;
    file["current_profiles"] = firewall.current_profiles;
    json::Value profiles = json::Value::array();
    for (std::size_t i = 0; i < firewall.profiles.size(); ++i) {
        json::Value entry = json::Value::object();
        entry["type"] = std::int32_t{1} << i;
        entry["FirewallEnabled"] = firewall.profiles[i][0];
        entry["BlockAllInboundTraffic"] = firewall.profiles[i][1];
        entry["DefaultInboundAction"] = firewall.profiles[i][2];
        profiles.push_back(std::move(entry));
    }
    file["profiles"] = std::move(profiles);
    json::Value rules = json::Value::array();
    for (const RuleRecord& rule : firewall.rules) {
        json::Value entry = json::Value::object();
        for (std::size_t i = 0; i < rule_text_count; ++i) {
            entry[std::string(rule_property_name(static_cast<RuleText>(i)))] = rule.texts[i];
        }
        for (std::size_t i = 0; i < rule_number_count; ++i) {
            entry[std::string(rule_property_name(static_cast<RuleNumber>(i)))] = rule.numbers[i];
        }
        entry[std::string(rule_enabled_name)] = rule.enabled;
        for (const auto& [kind, word] : json::Enum<RuleInterfacesKind>::variants) {
            if (kind == rule.interfaces.kind) entry["InterfacesKind"] = std::string(word);
        }
        if (rule.interfaces.kind == RuleInterfacesKind::Array) entry["Interfaces"] = rule.interfaces.names;
        if (!rule.rule_interface) entry["RuleInterface"] = false;
        rules.push_back(std::move(entry));
    }
    file["rules"] = std::move(rules);
    json::Value failures = json::Value::array();
    for (const FirewallFailure& failure : firewall.failures) {
        json::Value entry = json::Value::object();
        entry["operation"] = std::string(firewall_operation_name(failure.operation));
        if (failure.rule) entry["rule"] = *failure.rule;
        if (failure.property) entry["property"] = *failure.property;
        entry["hresult"] = hresult_text(failure.hresult);
        if (failure.message) entry["message"] = *failure.message;
        if (failure.times) entry["times"] = *failure.times;
        failures.push_back(std::move(entry));
    }
    file["failures"] = std::move(failures);
    return json::to_string_pretty(file);
}

bool name_pattern_matches(std::string_view pattern, std::string_view name) {
    // Greedy matching with one point to go back to: the last "*" seen.
    std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool failure_matches(const FirewallFailure& failure, FirewallOperation operation, std::optional<std::string_view> rule,
                     std::optional<std::string_view> property) {
    if (failure.operation != operation) return false;
    if (failure.rule && !(rule && name_pattern_matches(*failure.rule, *rule))) return false;
    if (failure.property && !(property && *failure.property == *property)) return false;
    return true;
}

std::optional<Guid> parse_guid(std::string_view text) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return std::nullopt;
    }
    for (char c : text) {
        if (c != '-' && !std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    const auto d1 = hex_value(text.substr(0, 8));
    const auto d2 = hex_value(text.substr(9, 4));
    const auto d3 = hex_value(text.substr(14, 4));
    const auto d4 = hex_value(text.substr(19, 4));
    const auto d5 = hex_value(text.substr(24, 12));
    if (!d1 || !d2 || !d3 || !d4 || !d5) return std::nullopt;
    Guid guid;
    guid.data1 = static_cast<std::uint32_t>(*d1);
    guid.data2 = static_cast<std::uint16_t>(*d2);
    guid.data3 = static_cast<std::uint16_t>(*d3);
    guid.data4[0] = static_cast<std::uint8_t>(*d4 >> 8);
    guid.data4[1] = static_cast<std::uint8_t>(*d4);
    for (std::size_t i = 0; i < 6; ++i) guid.data4[2 + i] = static_cast<std::uint8_t>(*d5 >> (8 * (5 - i)));
    return guid;
}

}  // namespace vokta::platform
