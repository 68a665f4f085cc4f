#include "driver-helper/firewall_rules.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <system_error>

#include <fmt/format.h>

#include "driver-helper/device_interface.hpp"
#include "platform/uuid.hpp"

namespace vokta::driver_helper::firewall {
namespace {

using platform::RuleNumber;
using platform::RuleText;

}  // namespace

HelperResult<std::vector<Protocol>> protocol_names(const std::vector<std::string>& values) {
    if (values.empty()) return std::unexpected(HelperError{"empty_protocols", "no protocol requested"});
    bool tcp = false;
    bool udp = false;
    for (const std::string& value : values) {
        const std::string lower = ascii_lower(value);
        if (lower == kTcp.name) {
            tcp = true;
        } else if (lower == kUdp.name) {
            udp = true;
        } else {
            return std::unexpected(HelperError{"invalid_protocol", value});
        }
    }
    std::vector<Protocol> out;
    if (tcp) out.push_back(kTcp);
    if (udp) out.push_back(kUdp);
    return out;
}

platform::Result<std::string> new_run_id(platform::RandomSource& random) {
    auto uuid = platform::uuid_v4(random);
    if (!uuid) return std::unexpected(std::move(uuid.error()));
    std::erase(*uuid, '-');
    return uuid;
}

std::string staging_rule_name(std::string_view run_id, const Protocol& protocol) {
    return std::string(kStagingPrefix) + std::string(run_id) + "." + std::string(protocol.name);
}

std::string normalized_exe_text(std::string text) {
    constexpr std::string_view verbatim = "\\\\?\\";
    if (std::string_view(text).starts_with(verbatim)) text.erase(0, verbatim.size());
    return ascii_lower(text);
}

std::string normalize_exe_path(std::string_view path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(std::filesystem::path(path), error);
    return normalized_exe_text(error ? std::string(path) : resolved.string());
}

bool is_managed_description(std::string_view description) {
    return description.find(kManagedMarker) != std::string_view::npos;
}

bool rule_app_matches(const platform::FirewallRule& rule, std::string_view normalized_exe) {
    const auto program = rule.text(RuleText::ApplicationName);
    return program && normalize_exe_path(*program) == normalized_exe;
}

HelperResult<std::unique_ptr<platform::FirewallRule>> build_rule(const platform::FirewallPolicy& policy,
                                                                 const Protocol& protocol, std::string_view name,
                                                                 std::string_view normalized_exe,
                                                                 std::int32_t profile_mask) {
    auto made = policy.create_rule();
    if (!made) return std::unexpected(HelperError{"rule_create_failed", made.error().text});
    platform::FirewallRule& rule = **made;
    // The firewall takes ports only once the protocol is one that has them, so the order holds.
    for (auto set : std::initializer_list<std::function<platform::ComResult<void>()>>{
             [&] { return rule.set_text(RuleText::Name, name); },
             [&] { return rule.set_text(RuleText::Description, kManagedDescription); },
             [&] { return rule.set_text(RuleText::ApplicationName, normalized_exe); },
             [&] { return rule.set_number(RuleNumber::Protocol, protocol.number); },
             [&] { return rule.set_text(RuleText::LocalPorts, ""); },
             [&] { return rule.set_text(RuleText::RemotePorts, ""); },
             [&] { return rule.set_text(RuleText::LocalAddresses, "*"); },
             [&] { return rule.set_text(RuleText::RemoteAddresses, "LocalSubnet"); },
             [&] { return rule.set_number(RuleNumber::Direction, platform::direction_in); },
             [&] { return rule.set_text(RuleText::InterfaceTypes, "All"); },
             [&] { return rule.set_text(RuleText::Grouping, "Vokta"); },
             [&] { return rule.set_number(RuleNumber::Profiles, profile_mask); },
             [&] { return rule.set_number(RuleNumber::Action, platform::action_allow); },
             [&] { return rule.set_enabled(true); },
         }) {
        const auto done = set();
        if (!done) return std::unexpected(HelperError{"firewall_write_failed", done.error().text});
    }
    return std::move(*made);
}

bool verify_rule(const platform::FirewallRules& rules, std::string_view name, const Protocol& protocol,
                 std::string_view normalized_exe, std::int32_t profile_mask) {
    const auto found = rules.item(name);
    if (!found) return false;
    const platform::FirewallRule& rule = **found;
    if (!rule_app_matches(rule, normalized_exe)) return false;
    const auto enabled = rule.enabled();
    if (!enabled || !*enabled) return false;
    const std::pair<RuleNumber, std::int32_t> expected[] = {
        {RuleNumber::Protocol, protocol.number},
        {RuleNumber::Direction, platform::direction_in},
        {RuleNumber::Action, platform::action_allow},
        {RuleNumber::Profiles, profile_mask},
    };
    for (const auto& [property, value] : expected) {
        const auto read = rule.number(property);
        if (!read || *read != value) return false;
    }
    const auto remote = rule.text(RuleText::RemoteAddresses);
    return remote && equals_ignoring_case(*remote, "LocalSubnet");
}

void remove_rules(platform::FirewallRules& rules, const std::vector<std::string>& names) {
    for (const std::string& name : names) (void)rules.remove(name);
}

std::string hresult_message(std::uint32_t hresult) { return fmt::format("HRESULT(0x{:08X})", hresult); }

}  // namespace vokta::driver_helper::firewall
