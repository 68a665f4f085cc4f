// The firewall check's pure work on a machine with 1,000 inbound rules: both ports' evaluation,
// the report's rule views, and the inspection fingerprint over every rule. The target is under
// 10 ms for all of it together.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/lan/firewall/firewall_evaluate.hpp"
#include "desktop/lan/firewall/firewall_state.hpp"

namespace {

using namespace vokta::firewall;

// Rules of every kind the evaluation meets: other programs, port lists, address sets, groups.
FirewallSnapshot snapshot_of(std::size_t rules) {
    FirewallSnapshot snapshot;
    snapshot.profile_policies = {FirewallProfilePolicy{NetworkProfile::Private, true, false, true, InboundAction::Block,
                                                       LocalRuleMerge::Allowed, false}};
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

// The machine of every benchmark below, made once.
struct Machine {
    FirewallSnapshot snapshot = snapshot_of(1000);
    FirewallEvalContext context{"{id}",     "Wi-Fi", "c:\\program files\\vokta\\vokta.exe",
                                0xC0A80114, 24,      InterfaceType::Wireless};
    std::vector<NetworkProfile> evaluated{NetworkProfile::Private};

    void evaluate_both_ports() const {
        auto tcp = evaluate_port(8421, Protocol::Tcp, snapshot.profile_policies, snapshot.rules, context, true);
        auto udp = evaluate_port(50505, Protocol::Udp, snapshot.profile_policies, snapshot.rules, context, true);
        benchmark::DoNotOptimize(tcp);
        benchmark::DoNotOptimize(udp);
    }
    void rule_views() const { benchmark::DoNotOptimize(rule_views_json(snapshot, context, evaluated, 8421)); }
    void inspection_print() const {
        benchmark::DoNotOptimize(
            inspection_fingerprint(evaluated, context.executable_path, context.interface_id, snapshot));
    }
};

const Machine& machine() {
    static const Machine made;
    return made;
}

// All of it for both ports, as one preflight computes it.
void BM_CheckOfThousandRules(benchmark::State& state) {
    const Machine& m = machine();
    for (auto _ : state) {
        m.evaluate_both_ports();
        m.rule_views();
        m.inspection_print();
    }
}
BENCHMARK(BM_CheckOfThousandRules)->Unit(benchmark::kMillisecond);

// The three parts on their own.
void BM_EvaluateBothPorts(benchmark::State& state) {
    for (auto _ : state) machine().evaluate_both_ports();
}
BENCHMARK(BM_EvaluateBothPorts)->Unit(benchmark::kMillisecond);

void BM_RuleViews(benchmark::State& state) {
    for (auto _ : state) machine().rule_views();
}
BENCHMARK(BM_RuleViews)->Unit(benchmark::kMillisecond);

void BM_InspectionFingerprint(benchmark::State& state) {
    for (auto _ : state) machine().inspection_print();
}
BENCHMARK(BM_InspectionFingerprint)->Unit(benchmark::kMillisecond);

}  // namespace
