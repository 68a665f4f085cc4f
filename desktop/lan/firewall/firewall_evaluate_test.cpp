#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "desktop/lan/firewall/firewall_evaluate.hpp"

namespace vokta::firewall {
namespace {

using P = NetworkProfile;
using V = FirewallVerdict;
using M = RepairMode;
using Reasons = std::vector<std::string>;

const std::string exe = "c:\\apps\\vokta.exe";

FirewallEvalContext context() {
    return FirewallEvalContext{"{0f1e2d3c-4b5a-4968-a766-554433221100}",
                               "Wi-Fi",
                               exe,
                               *parse_ipv4("192.168.1.20"),
                               24,
                               InterfaceType::Wireless};
}

FirewallProfilePolicy policy(P profile) {
    return FirewallProfilePolicy{profile, true, false, true, InboundAction::Block, LocalRuleMerge::Allowed, false};
}

// An enabled inbound TCP rule for the program on the private profile, open in every other way.
FirewallRule rule(RuleAction action, std::string name = "R") {
    FirewallRule r;
    r.name = std::move(name);
    r.action = action;
    r.enabled = true;
    r.protocol = RuleProtocol::Tcp;
    r.profiles = std::vector{P::Private};
    r.application_name = exe;
    return r;
}

struct Snapshot {
    std::vector<FirewallProfilePolicy> policies{policy(P::Private)};
    std::vector<FirewallRule> rules{};
    bool capable = true;
};

TEST(FirewallEvaluation, PortVerdictsOverSmallSnapshots) {
    const struct {
        const char* what;
        std::function<void(Snapshot&)> change;
        V verdict;
        VerdictConfidence confidence;
        Reasons reasons;
        std::vector<P> targets;
        M mode;
    } cases[] = {
        {"no profile policy",
         [](Snapshot& s) { s.policies.clear(); },
         V::Ambiguous,
         VerdictConfidence::Unknown,
         {"ambiguous_rule", "ambiguous"},
         {},
         M::Manual},
        {"firewall off everywhere",
         [](Snapshot& s) {
             s.policies = {policy(P::Private), policy(P::Public)};
             for (auto& p : s.policies) p.firewall_enabled = false;
         },
         V::RulesAllow,
         VerdictConfidence::ConfigurationOnly,
         {"rules_allow"},
         {},
         M::None},
        {"no rule for the program",
         [](Snapshot&) {},
         V::MissingAllow,
         VerdictConfidence::Confirmed,
         {"no_allow_rule"},
         {P::Private},
         M::ElevatedCheck},
        {"the helper cannot repair",
         [](Snapshot& s) { s.capable = false; },
         V::MissingAllow,
         VerdictConfidence::Confirmed,
         {"no_allow_rule", "helper_repair_unavailable"},
         {P::Private},
         M::Manual},
        {"a block rule for exactly this program and profile",
         [](Snapshot& s) { s.rules = {rule(RuleAction::Block)}; },
         V::BlockedExplicit,
         VerdictConfidence::Confirmed,
         {"matching_block", "matching_local_app_block"},
         {P::Private},
         M::ElevatedCheck},
        {"the block rule's name also names another program's rule",
         [](Snapshot& s) {
             auto other = rule(RuleAction::Allow);
             other.application_name = "c:\\other.exe";
             s.rules = {rule(RuleAction::Block), other};
         },
         V::BlockedExplicit,
         VerdictConfidence::Confirmed,
         {"matching_block", "matching_local_app_block", "elevated_check_conditions_unmet"},
         {P::Private},
         M::Manual},
        {"the domain profile",
         [](Snapshot& s) { s.policies = {policy(P::Domain)}; },
         V::MissingAllow,
         VerdictConfidence::Confirmed,
         {"no_allow_rule", "domain_profile_present"},
         {P::Domain},
         M::Manual},
        {"two profiles",
         [](Snapshot& s) { s.policies = {policy(P::Private), policy(P::Public)}; },
         V::MissingAllow,
         VerdictConfidence::Confirmed,
         {"no_allow_rule", "multiple_evaluated_profiles"},
         {P::Private, P::Public},
         M::Manual},
        {"local rules do not merge",
         [](Snapshot& s) { s.policies[0].local_rule_merge = LocalRuleMerge::Unknown; },
         V::MissingAllow,
         VerdictConfidence::Confirmed,
         {"no_allow_rule", "local_rule_merge_blocked"},
         {P::Private},
         M::ContactIt},
        {"the managed name taken by a rule without a program",
         [](Snapshot& s) {
             auto taken = rule(RuleAction::Allow, "vokta.LAN.tcp");
             taken.application_name.reset();
             taken.enabled = false;
             s.rules = {taken};
         },
         V::MissingAllow,
         VerdictConfidence::Confirmed,
         {"no_allow_rule", "managed_rule_name_conflict"},
         {P::Private},
         M::Manual},
        {"an allow rule restricting remote ports",
         [](Snapshot& s) {
             auto allow = rule(RuleAction::Allow);
             allow.remote_ports = parse_ports("5000");
             s.rules = {allow};
         },
         V::Ambiguous,
         VerdictConfidence::Unknown,
         {"ambiguous_rule", "ambiguous"},
         {},
         M::Manual},
        {"an allow rule that matches",
         [](Snapshot& s) { s.rules = {rule(RuleAction::Allow)}; },
         V::RulesAllow,
         VerdictConfidence::ConfigurationOnly,
         {"rules_allow", "matching_allow"},
         {},
         M::None},
        {"inbound rules not allowed, default allow, block rules present",
         [](Snapshot& s) {
             s.policies[0].allow_inbound_rules = false;
             s.policies[0].default_inbound_action = InboundAction::Allow;
             s.rules = {rule(RuleAction::Block)};
         },
         V::RulesAllow,
         VerdictConfidence::ConfigurationOnly,
         {"rules_allow"},
         {},
         M::None},
        {"block all inbound",
         [](Snapshot& s) { s.policies[0].block_all_inbound = true; },
         V::PolicyBlocked,
         VerdictConfidence::Confirmed,
         {"policy_blocked", "policy_blocked"},
         {},
         M::ContactIt},
        {"firewall state unreadable",
         [](Snapshot& s) { s.policies[0].firewall_enabled.reset(); },
         V::InspectionFailed,
         VerdictConfidence::Unknown,
         {"inspection_failed", "inspection_failed"},
         {},
         M::Manual},
        {"excluded interface",
         [](Snapshot& s) { s.policies[0].excluded_on_selected_interface = true; },
         V::RulesAllow,
         VerdictConfidence::ConfigurationOnly,
         {"rules_allow"},
         {},
         M::None},
        {"a group in an unknown state makes a block rule indeterminate",
         [](Snapshot& s) {
             auto block = rule(RuleAction::Block);
             block.application_name = "c:\\other.exe";
             block.group = "G";
             block.group_state = GroupState::Unknown;
             s.rules = {block};
         },
         V::Ambiguous,
         VerdictConfidence::Unknown,
         {"ambiguous_rule", "ambiguous"},
         {},
         M::Manual},
        {"disabled, outbound and disabled-group block rules never count",
         [](Snapshot& s) {
             auto disabled = rule(RuleAction::Block);
             disabled.enabled = false;
             auto outbound = rule(RuleAction::Block);
             outbound.direction = RuleDirection::Out;
             auto grouped = rule(RuleAction::Block);
             grouped.group = "G";
             grouped.group_state = GroupState::Disabled;
             s.rules = {disabled, outbound, grouped};
         },
         V::MissingAllow,
         VerdictConfidence::Confirmed,
         {"no_allow_rule"},
         {P::Private},
         M::ElevatedCheck},
    };
    for (const auto& c : cases) {
        Snapshot s;
        c.change(s);
        const auto result = evaluate_port(8421, Protocol::Tcp, s.policies, s.rules, context(), s.capable);
        EXPECT_EQ(result.verdict, c.verdict) << c.what;
        EXPECT_EQ(result.confidence, c.confidence) << c.what;
        EXPECT_EQ(result.reason_codes, c.reasons) << c.what;
        EXPECT_EQ(result.target_profiles, c.targets) << c.what;
        EXPECT_EQ(result.repair_mode, c.mode) << c.what;
        EXPECT_EQ(result.profile_results.size(), s.policies.size()) << c.what;
    }
}

TEST(FirewallEvaluation, APortWithoutListenerIsNotEvaluated) {
    const Snapshot s;
    const auto result = evaluate_port(std::nullopt, Protocol::Udp, s.policies, s.rules, context(), true);
    EXPECT_EQ(json::to_string(port_result_json(result)),
              R"({"port":0,"verdict":"inspection_failed","confidence":"unknown","repairMode":"none",)"
              R"("reasonCodes":["listener_not_ready"],"targetProfiles":[],"profileResults":[]})");
}

TEST(FirewallEvaluation, RuleConditionsAgainstTheInterface) {
    using R = RuleMatch;
    const struct {
        const char* what;
        std::function<void(FirewallRule&)> change;
        Protocol protocol;
        R expected;
    } cases[] = {
        {"open rule", [](FirewallRule&) {}, Protocol::Tcp, R::Matches},
        {"remote 10.0.0.0/8", [](FirewallRule& r) { r.remote_addresses = parse_remote_addresses("10.0.0.0/8"); },
         Protocol::Tcp, R::DoesNotMatch},
        {"remote 192.168.1.0/25",
         [](FirewallRule& r) { r.remote_addresses = parse_remote_addresses("192.168.1.0/25"); }, Protocol::Tcp,
         R::Indeterminate},
        {"remote 192.168.0.0/16",
         [](FirewallRule& r) { r.remote_addresses = parse_remote_addresses("192.168.0.0/16"); }, Protocol::Tcp,
         R::Matches},
        {"remote keyword", [](FirewallRule& r) { r.remote_addresses = parse_remote_addresses("Intranet"); },
         Protocol::Tcp, R::Indeterminate},
        {"remote range covering the subnet",
         [](FirewallRule& r) { r.remote_addresses = parse_remote_addresses("192.168.1.255-192.168.0.0"); },
         Protocol::Tcp, R::Matches},
        {"local address is the interface's",
         [](FirewallRule& r) { r.local_addresses = parse_local_addresses("192.168.1.20"); }, Protocol::Tcp, R::Matches},
        {"local address elsewhere", [](FirewallRule& r) { r.local_addresses = parse_local_addresses("10.1.1.1"); },
         Protocol::Tcp, R::DoesNotMatch},
        {"local keyword", [](FirewallRule& r) { r.local_addresses = parse_local_addresses("10.1.1.1,DHCP"); },
         Protocol::Tcp, R::Indeterminate},
        {"local port held", [](FirewallRule& r) { r.local_ports = parse_ports("8000-9000"); }, Protocol::Tcp,
         R::Matches},
        {"local port not held", [](FirewallRule& r) { r.local_ports = parse_ports("80"); }, Protocol::Tcp,
         R::DoesNotMatch},
        {"local port keyword", [](FirewallRule& r) { r.local_ports = parse_ports("RPC"); }, Protocol::Tcp,
         R::Indeterminate},
        {"udp rule for tcp", [](FirewallRule& r) { r.protocol = RuleProtocol::Udp; }, Protocol::Tcp, R::DoesNotMatch},
        {"any protocol for udp", [](FirewallRule& r) { r.protocol = RuleProtocol::Any; }, Protocol::Udp, R::Matches},
        {"other protocol", [](FirewallRule& r) { r.protocol = RuleProtocol::Other; }, Protocol::Tcp, R::DoesNotMatch},
        {"another program", [](FirewallRule& r) { r.application_name = "c:\\x.exe"; }, Protocol::Tcp, R::DoesNotMatch},
        {"a service", [](FirewallRule& r) { r.service_name = "svc"; }, Protocol::Tcp, R::Indeterminate},
        {"profile mask without private", [](FirewallRule& r) { r.profiles = std::vector{P::Public}; }, Protocol::Tcp,
         R::DoesNotMatch},
        {"interface types lacking wireless", [](FirewallRule& r) { r.interface_types = parse_interface_types("Lan"); },
         Protocol::Tcp, R::DoesNotMatch},
        {"interface types unresolved", [](FirewallRule& r) { r.interface_types = parse_interface_types("Bluetooth"); },
         Protocol::Tcp, R::Indeterminate},
        {"interfaces unresolved", [](FirewallRule& r) { r.interfaces.form = InterfaceSet::Form::Unresolved; },
         Protocol::Tcp, R::Indeterminate},
        {"interfaces unresolved, another program",
         [](FirewallRule& r) {
             r.interfaces.form = InterfaceSet::Form::Unresolved;
             r.application_name = "c:\\x.exe";
         },
         Protocol::Tcp, R::DoesNotMatch},
        {"interface named by name",
         [](FirewallRule& r) { r.interfaces = InterfaceSet{InterfaceSet::Form::Set, {"wi-fi"}}; }, Protocol::Tcp,
         R::Matches},
        {"interface set naming another",
         [](FirewallRule& r) { r.interfaces = InterfaceSet{InterfaceSet::Form::Set, {"eth9"}}; }, Protocol::Tcp,
         R::DoesNotMatch},
        {"group unknown beats a failing program",
         [](FirewallRule& r) {
             r.group = "G";
             r.group_state = GroupState::Unknown;
             r.application_name = "c:\\x.exe";
             r.local_ports = parse_ports("1");
         },
         Protocol::Tcp, R::Indeterminate},
    };
    for (const auto& c : cases) {
        auto r = rule(RuleAction::Allow);
        c.change(r);
        EXPECT_EQ(match_rule(r, context(), P::Private, c.protocol, 8421), c.expected) << c.what;
    }
}

TEST(FirewallEvaluation, RuleViewsMatchForTcpOnTheFirstProfile) {
    FirewallSnapshot snapshot;
    snapshot.rules = {rule(RuleAction::Block, "Old"), rule(RuleAction::Allow, "A")};
    snapshot.rules[0].protocol = RuleProtocol::Udp;
    auto local = rule(RuleAction::Block, "Mine");
    local.source = RuleSource::Local;
    snapshot.rules.push_back(local);
    snapshot.rules.push_back(rule(RuleAction::Block, "Unknown"));
    snapshot.rules.back().profiles.reset();
    const auto views = rule_views_json(snapshot, context(), {P::Private, P::Public}, 8421);
    ASSERT_EQ(views.size(), 4u);
    EXPECT_EQ(views[0]["match"], "does_not_match");
    EXPECT_EQ(views[0]["repairDisposition"], "none");
    EXPECT_EQ(views[1]["match"], "matches");
    EXPECT_EQ(views[1]["repairDisposition"], "none");
    EXPECT_EQ(views[2]["repairDisposition"], "remove_after_allow_verified");
    EXPECT_EQ(views[3]["repairDisposition"], "diagnose_only");
    EXPECT_EQ(json::to_string(views[3]["profiles"]), R"(["domain","private","public"])");
    EXPECT_EQ(json::to_string(views[3]),
              R"({"name":"Unknown","action":"block","protocol":"tcp","profiles":["domain","private","public"],)"
              R"("applicationName":"c:\\apps\\vokta.exe","source":"unknown","match":"matches",)"
              R"("repairDisposition":"diagnose_only"})");
}

}  // namespace
}  // namespace vokta::firewall
