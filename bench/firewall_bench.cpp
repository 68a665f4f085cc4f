// The firewall check's pure work on a machine with 1,000 inbound rules: both ports' evaluation,
// the report's rule views, and the inspection fingerprint over every rule. The target is well
// under 10 ms for all of it together.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "desktop/firewall/firewall_evaluate.hpp"
#include "desktop/firewall/firewall_state.hpp"

namespace {

using namespace vokta::firewall;

// Rules of every kind the evaluation meets: other programs, port lists, address sets, groups.
FirewallSnapshot snapshot_of(std::size_t rules) {
    FirewallSnapshot snapshot;
    snapshot.profile_policies = {FirewallProfilePolicy{NetworkProfile::Private, true, false, true,
                                                       InboundAction::Block, LocalRuleMerge::Allowed, false}};
    for (std::size_t i = 0; i < rules; ++i) {
        FirewallRule rule;
        rule.name = "Rule " + std::to_string(i);
        rule.enabled = i % 7 != 0;
        rule.action = i % 5 == 0 ? RuleAction::Block : RuleAction::Allow;
        rule.protocol = i % 3 == 0 ? RuleProtocol::Udp : RuleProtocol::Tcp;
        rule.profiles = profiles_from_mask(static_cast<std::int32_t>(i % 8));
        rule.local_ports = parse_ports(i % 2 == 0 ? "80,443,8000-9000" : "*");
        rule.remote_addresses = parse_remote_addresses(i % 4 == 0 ? "LocalSubnet" : "10.0.0.0/8,192.168.0.0/16");
        rule.application_name = "c:\\program files\\app " + std::to_string(i) + "\\app.exe";
        if (i % 11 == 0) {
            rule.group = "@group";
            rule.group_state = GroupState::Enabled;
        }
        snapshot.rules.push_back(std::move(rule));
    }
    return snapshot;
}

void BM_CheckOfThousandRules(benchmark::State& state) {
    const auto snapshot = snapshot_of(1000);
    const FirewallEvalContext context{"{id}", "Wi-Fi", "c:\\program files\\vokta\\vokta.exe", 0xC0A80114, 24,
                                      InterfaceType::Wireless};
    for (auto _ : state) {
        auto tcp = evaluate_port(8421, Protocol::Tcp, snapshot.profile_policies, snapshot.rules, context, true);
        auto udp = evaluate_port(50505, Protocol::Udp, snapshot.profile_policies, snapshot.rules, context, true);
        auto views = rule_views_json(snapshot, context, {NetworkProfile::Private}, 8421);
        vokta::json::Value rules = vokta::json::Value::array();
        for (const FirewallRule& rule : snapshot.rules) rules.push_back(rule_json(rule));
        auto print = fingerprint(canonical_json(rules));
        benchmark::DoNotOptimize(tcp);
        benchmark::DoNotOptimize(udp);
        benchmark::DoNotOptimize(views);
        benchmark::DoNotOptimize(print);
    }
}
BENCHMARK(BM_CheckOfThousandRules)->Unit(benchmark::kMillisecond);

// The three parts on their own.
void BM_EvaluateBothPorts(benchmark::State& state) {
    const auto snapshot = snapshot_of(1000);
    const FirewallEvalContext context{"{id}", "Wi-Fi", "c:\\program files\\vokta\\vokta.exe", 0xC0A80114, 24,
                                      InterfaceType::Wireless};
    for (auto _ : state) {
        auto tcp = evaluate_port(8421, Protocol::Tcp, snapshot.profile_policies, snapshot.rules, context, true);
        auto udp = evaluate_port(50505, Protocol::Udp, snapshot.profile_policies, snapshot.rules, context, true);
        benchmark::DoNotOptimize(tcp);
        benchmark::DoNotOptimize(udp);
    }
}
BENCHMARK(BM_EvaluateBothPorts)->Unit(benchmark::kMillisecond);

void BM_RuleViews(benchmark::State& state) {
    const auto snapshot = snapshot_of(1000);
    const FirewallEvalContext context{"{id}", "Wi-Fi", "c:\\program files\\vokta\\vokta.exe", 0xC0A80114, 24,
                                      InterfaceType::Wireless};
    for (auto _ : state) benchmark::DoNotOptimize(rule_views_json(snapshot, context, {NetworkProfile::Private}, 8421));
}
BENCHMARK(BM_RuleViews)->Unit(benchmark::kMillisecond);

void BM_RuleObjectsAndFingerprint(benchmark::State& state) {
    const auto snapshot = snapshot_of(1000);
    for (auto _ : state) {
        vokta::json::Value rules = vokta::json::Value::array();
        for (const FirewallRule& rule : snapshot.rules) rules.push_back(rule_json(rule));
        benchmark::DoNotOptimize(fingerprint(canonical_json(rules)));
    }
}
BENCHMARK(BM_RuleObjectsAndFingerprint)->Unit(benchmark::kMillisecond);

}  // namespace
