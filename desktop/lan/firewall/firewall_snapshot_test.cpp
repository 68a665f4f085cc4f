#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/lan/firewall/firewall_snapshot.hpp"

namespace vokta::firewall {
namespace {

std::string rule_text(const FirewallRule& rule) {
    std::string text;
    append_rule_json(text, rule);
    return text;
}

// Read back, so that one member can be looked at.
json::Value rule_value(const FirewallRule& rule) { return json::parse(rule_text(rule)).value(); }

std::string ports_json(std::string_view text) {
    FirewallRule rule;
    rule.local_ports = parse_ports(text);
    return json::to_string(rule_value(rule)["localPorts"]);
}

std::string remote_json(std::string_view text) {
    FirewallRule rule;
    rule.remote_addresses = parse_remote_addresses(text);
    return json::to_string(rule_value(rule)["remoteAddresses"]);
}

TEST(FirewallParsers, PortTexts) {
    const struct {
        std::string_view text, expected;
    } cases[] = {
        {"80, 443", R"({"ports":[{"hi":80,"lo":80},{"hi":443,"lo":443}]})"},
        {"9000-8000", R"({"ports":[{"hi":9000,"lo":8000}]})"},
        {"  *  ", R"("any")"},
        {"ANY", R"("any")"},
        {",", R"("any")"},
        {"", R"("any")"},
        {"80,abc", R"("unresolved")"},
        {"70000", R"("unresolved")"},
        {"65535", R"({"ports":[{"hi":65535,"lo":65535}]})"},
        {"+80", R"({"ports":[{"hi":80,"lo":80}]})"},
        {"RPC", R"("unresolved")"},
        {"RPC-EPMap", R"("unresolved")"},
        {"80,,80", R"({"ports":[{"hi":80,"lo":80},{"hi":80,"lo":80}]})"},
        {" 10 - 20 ", R"({"ports":[{"hi":20,"lo":10}]})"},
        {"1-2-3", R"("unresolved")"},
    };
    for (const auto& c : cases) EXPECT_EQ(ports_json(c.text), c.expected) << c.text;
}

TEST(FirewallParsers, RemoteAddressTexts) {
    const struct {
        std::string_view text, expected;
    } cases[] = {
        {"LocalSubnet", R"("local_subnet")"},
        {" localsubnet ", R"("local_subnet")"},
        {"LocalSubnet,10.0.0.1",
         R"({"set":[{"kind":"keyword","value":"LocalSubnet"},{"kind":"ip","value":"10.0.0.1"}]})"},
        {"10.0.0.0/255.255.255.0", R"({"set":[{"kind":"cidr","value":{"ip":"10.0.0.0","prefix":24}}]})"},
        {"10.0.0.0/255.0.255.0", R"({"set":[{"kind":"keyword","value":"10.0.0.0/255.0.255.0"}]})"},
        {"10.0.0.0/33", R"({"set":[{"kind":"keyword","value":"10.0.0.0/33"}]})"},
        {"10.0.0.0/+8", R"({"set":[{"kind":"cidr","value":{"ip":"10.0.0.0","prefix":8}}]})"},
        {"10.0.0.0/0.0.0.0", R"({"set":[{"kind":"cidr","value":{"ip":"10.0.0.0","prefix":0}}]})"},
        {"10.0.0.9-10.0.0.1", R"({"set":[{"kind":"range","value":{"hi":"10.0.0.1","lo":"10.0.0.9"}}]})"},
        {"fe80::1", R"({"set":[{"kind":"keyword","value":"fe80::1"}]})"},
        {"256.0.0.1", R"({"set":[{"kind":"keyword","value":"256.0.0.1"}]})"},
        {"Intranet", R"({"set":[{"kind":"keyword","value":"Intranet"}]})"},
        {"*", R"("any")"},
        {" , ", R"("any")"},
    };
    for (const auto& c : cases) EXPECT_EQ(remote_json(c.text), c.expected) << c.text;
    // Only the remote side knows the local subnet; locally it is a keyword.
    EXPECT_EQ(parse_local_addresses("LocalSubnet").form, AddressSet::Form::Set);
}

TEST(FirewallParsers, InterfaceTypeTexts) {
    using F = InterfaceTypeSet::Form;
    const struct {
        std::string_view text;
        InterfaceTypeSet expected;
    } cases[] = {
        {"Lan,Wireless", {F::Types, {InterfaceType::Lan, InterfaceType::Wireless}}},
        {"RemoteAccess,lan,LAN", {F::Types, {InterfaceType::RemoteAccess, InterfaceType::Lan, InterfaceType::Lan}}},
        {"Lan,Bluetooth", {F::Unresolved, {}}},
        {"All", {F::All, {}}},
        {"", {F::All, {}}},
        {",", {F::All, {}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_interface_types(c.text), c.expected) << c.text;
}

TEST(FirewallParsers, ProfileMasks) {
    using P = NetworkProfile;
    const struct {
        std::int32_t mask;
        std::vector<P> expected;
    } cases[] = {
        {0, {}},          {0x7FFFFFFF, {P::Domain, P::Private, P::Public}},
        {1, {P::Domain}}, {6, {P::Private, P::Public}},
        {0x7FFFFFF8, {}}, {0x7FFFFFFE, {P::Private, P::Public}},
    };
    for (const auto& c : cases) EXPECT_EQ(profiles_from_mask(c.mask), c.expected) << c.mask;

    FirewallRule rule;
    rule.profiles = profiles_from_mask(0);
    EXPECT_EQ(json::to_string(rule_value(rule)["profiles"]), R"({"set":[]})");
    rule.profiles.reset();
    EXPECT_EQ(rule_value(rule)["profiles"], "all");
}

TEST(FirewallParsers, RuleNameTakenByTheFirstDecidingSameNamedRule) {
    const auto rule = [](std::string name, std::optional<std::string> program, RuleSource source) {
        FirewallRule r;
        r.name = std::move(name);
        r.application_name = std::move(program);
        r.source = source;
        return r;
    };
    const std::string exe = "c:\\apps\\vokta.exe";
    const struct {
        const char* what;
        std::vector<FirewallRule> rules;
        bool strict, expected;
    } cases[] = {
        {"no rule of the name", {rule("Other", std::nullopt, RuleSource::Local)}, false, false},
        {"the name without a program", {rule("vokta.lan.tcp", std::nullopt, RuleSource::Local)}, false, true},
        {"another program", {rule("Vokta.Lan.Tcp", "c:\\other.exe", RuleSource::Local)}, false, true},
        {"the same program in another case",
         {rule("Vokta.Lan.Tcp", "C:\\Apps\\Vokta.exe", RuleSource::Unknown)},
         false,
         false},
        {"the same program, not local, strict", {rule("Vokta.Lan.Tcp", exe, RuleSource::Unknown)}, true, true},
        {"the same program, local, strict", {rule("Vokta.Lan.Tcp", exe, RuleSource::Local)}, true, false},
        {"a later same-named rule decides",
         {rule("Vokta.Lan.Tcp", exe, RuleSource::Local), rule("VOKTA.LAN.TCP", "d:\\x.exe", RuleSource::Local)},
         false,
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rule_name_taken(c.rules, "Vokta.Lan.Tcp", exe, c.strict), c.expected) << c.what;
}

TEST(FirewallParsers, RuleJsonKeysAreSortedAndCarryTheConstants) {
    FirewallRule rule;
    rule.name = "R";
    rule.group = "G";
    rule.group_state = GroupState::Enabled;
    EXPECT_EQ(rule_text(rule),
              R"({"action":"block","applicationName":null,"direction":"in","displayName":null,"enabled":false,)"
              R"("group":"G","groupState":"enabled","hasAppContainer":false,"hasUnresolvedConditions":false,)"
              R"("interfaceTypes":"all","interfaces":"any","localAddresses":"any","localPorts":"any","name":"R",)"
              R"("profiles":"all","protocol":"any","remoteAddresses":"any","remotePorts":"any","serviceName":null,)"
              R"("source":"unknown"})");
}

}  // namespace
}  // namespace vokta::firewall
