// The preflight and its cache, the fingerprints and the repair plan, over a scanned selection and
// a scripted inspection.
#include "desktop/lan/firewall/firewall_state.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/lan/firewall/firewall_test_support.hpp"

namespace vokta::firewall {
namespace {

using testing::wifi_id;

TEST(FirewallFingerprints, CanonicalTextAndItsDigest) {
    json::Value value = json::Value::object();
    value["z"] = json::Value::object();
    value["z"]["b"] = json::Value::array({1, true, nullptr});
    value["z"]["a"] = "\xC3\xA9/\x01";
    value["a"] = "q\"\\\b\f\n\r\t";
    const auto text = canonical_json(value);
    EXPECT_EQ(text, "{\"a\":\"q\\\"\\\\\\b\\f\\n\\r\\t\",\"z\":{\"a\":\"\xC3\xA9/\\u0001\",\"b\":[1,true,null]}}");
    EXPECT_EQ(fingerprint(text), "sha256:ca2de79e4f2fb8eb0dd4ac07ed5d7ab6572b58128eaee4f91b53bb0091e752c4");
    EXPECT_EQ(fingerprint("abc"), "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Every form a rule's and a policy's object can take, with texts that need escaping: the digest
// pins the canonical text of the inspection byte for byte.
TEST(FirewallFingerprints, InspectionDigestOfEveryForm) {
    FirewallSnapshot snapshot;
    snapshot.profile_policies = {
        FirewallProfilePolicy{NetworkProfile::Private, true, false, true, InboundAction::Block, LocalRuleMerge::Allowed,
                              false},
        FirewallProfilePolicy{NetworkProfile::Public, std::nullopt, std::nullopt, std::nullopt, InboundAction::Unknown,
                              LocalRuleMerge::Unknown, true},
        FirewallProfilePolicy{NetworkProfile::Domain, false, true, false, InboundAction::Allow, LocalRuleMerge::Blocked,
                              false},
    };
    FirewallRule full;
    full.name = "Vokta \"q\" \\ \xC3\xA9\t\x01/";
    full.action = RuleAction::Allow;
    full.direction = RuleDirection::Out;
    full.enabled = true;
    full.protocol = RuleProtocol::Tcp;
    full.profiles = std::vector{NetworkProfile::Private, NetworkProfile::Public};
    full.local_ports = parse_ports("80, 9000-8000");
    full.remote_ports = parse_ports("RPC");
    full.local_addresses = parse_local_addresses("10.0.0.1,10.0.0.0/8,10.0.0.9-10.0.0.1,DNS");
    full.remote_addresses = parse_remote_addresses("LocalSubnet");
    full.interfaces = InterfaceSet{InterfaceSet::Form::Set, {"Wi-Fi", "Eth\"ernet"}};
    full.interface_types = parse_interface_types("Lan,RemoteAccess,Wireless");
    full.application_name = "c:\\program files\\vokta\\vokta.exe";
    full.service_name = "Dnscache";
    full.group = "@FirewallAPI.dll,-1";
    full.group_state = GroupState::Disabled;
    full.has_app_container = true;
    full.has_unresolved_conditions = true;
    full.source = RuleSource::GroupPolicy;
    FirewallRule odd;
    odd.name = "Odd";
    odd.protocol = RuleProtocol::Other;
    odd.profiles = std::vector<NetworkProfile>{};
    odd.local_ports = parse_ports("");
    odd.remote_addresses = parse_remote_addresses("LocalSubnet,fe80::1,10.0.0.0/255.255.255.0");
    odd.local_addresses = AddressSet{AddressSet::Form::Unresolved};
    odd.interfaces = InterfaceSet{InterfaceSet::Form::Unresolved};
    odd.interface_types = parse_interface_types("Lan,Bluetooth");
    odd.group = "g";
    odd.group_state = GroupState::Unknown;
    odd.source = RuleSource::Local;
    snapshot.rules = {full, FirewallRule{}, odd};
    EXPECT_EQ(inspection_fingerprint({NetworkProfile::Private, NetworkProfile::Public},
                                     "c:\\program files\\vokta\\vokta.exe", "{0f1e2d3c-4B5A-4968-A766-554433221100}",
                                     snapshot),
              "sha256:deb2b7038b710abce369085dfc40e21a40e4184e6a82a708f75a2d7946eb95ea");
    EXPECT_EQ(inspection_fingerprint({}, "", "", FirewallSnapshot{}),
              fingerprint(R"({"evaluated":[],"exe":"","interface":"","policies":[],"rules":[]})"));
}

TEST(FirewallFingerprints, ProtocolArguments) {
    const struct {
        const char* text;
        std::optional<std::vector<Protocol>> expected;
    } cases[] = {
        {R"(["udp","tcp","udp"])", std::vector{Protocol::Udp, Protocol::Tcp, Protocol::Udp}},
        {R"([{"tcp":null}])", std::vector{Protocol::Tcp}},
        {R"([])", std::vector<Protocol>{}},
        {R"(["icmp"])", std::nullopt},
        {R"([{"tcp":1}])", std::nullopt},
        {R"([{"tcp":null,"udp":null}])", std::nullopt},
        {R"("tcp")", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_protocols(*json::parse(c.text)), c.expected) << c.text;
}

class Preflight : public ::testing::Test {
protected:
    json::Value run(std::string_view id = wifi_id) { return preflight(id, *network_.selection, reader(), state_); }
    std::expected<RepairPlan, std::string> plan(std::vector<Protocol> protocols, std::string_view id = wifi_id) {
        return build_repair_request(id, protocols, *network_.selection, reader(), state_);
    }
    PortReader reader() {
        return [this] { return ports_; };
    }

    testing::Network network_;
    testing::ScriptedFirewall firewall_;
    FirewallState state_{firewall_.services()};
    LanPorts ports_{8421, 50505};
};

TEST_F(Preflight, NoSelectedInterfaceGivesTheFailedReport) {
    network_.machine.set({});
    const auto report = run();
    const auto generation = report["generation"].get<std::uint64_t>();
    EXPECT_EQ(report["inspectionFingerprint"],
              fingerprint("failed:" + std::to_string(generation) + ":no_lan_candidate"));
    EXPECT_TRUE(report["selectedNetwork"].is_null());
    for (const char* port : {"tcp", "udp"}) {
        EXPECT_EQ(report[port]["verdict"], "inspection_failed");
        EXPECT_EQ(json::to_string(report[port]["reasonCodes"]), R"(["no_lan_candidate"])");
    }
    EXPECT_EQ(report["tcp"]["port"], 8421);
    EXPECT_EQ(json::to_string(report["diagnosticWarnings"]), R"(["no_lan_candidate"])");
    EXPECT_EQ(firewall_.inspections, 0);
    EXPECT_EQ(plan({Protocol::Tcp}).error(), "no_preflight");
}

TEST_F(Preflight, ASecondPreflightAnswersFromTheCache) {
    const auto first = run();
    const auto second = run();
    EXPECT_EQ(firewall_.inspections, 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first["tcp"]["verdict"], "missing_allow");
    EXPECT_EQ(first["selectedNetwork"]["name"], "Wi-Fi");
    EXPECT_EQ(first["selectedNetwork"]["kind"], "wifi");
    EXPECT_EQ(json::to_string(first["evaluatedProfiles"]), R"(["private"])");
    EXPECT_EQ(first["exePath"], "C:\\Program Files\\Vokta\\Vokta.exe");

    // Another letter case of the same id hits the cache and returns that report unchanged.
    const auto other_case = ascii_lower(wifi_id);
    EXPECT_EQ(run(other_case), first);
    EXPECT_EQ(firewall_.inspections, 1);
    // A fresh inspection keeps the argument's letter case in the fingerprint.
    state_.clear_cache();
    const auto fresh = run(other_case);
    EXPECT_EQ(firewall_.inspections, 2);
    EXPECT_NE(fresh["inspectionFingerprint"], first["inspectionFingerprint"]);
}

TEST_F(Preflight, AStartedListenerOrANewGenerationMissesTheCache) {
    ports_.listening.reset();
    const auto before = run();
    EXPECT_EQ(json::to_string(before["tcp"]["reasonCodes"]), R"(["listener_not_ready"])");
    ports_.listening = 8421;
    const auto started = run();
    EXPECT_EQ(firewall_.inspections, 2);
    EXPECT_EQ(started["tcp"]["verdict"], "missing_allow");

    ASSERT_TRUE(lan_network::select(*network_.selection, {}, testing::ethernet_id));
    ASSERT_TRUE(lan_network::select(*network_.selection, {}, wifi_id));
    const auto regenerated = run();
    EXPECT_EQ(firewall_.inspections, 3);
    EXPECT_GT(regenerated["generation"].get<std::uint64_t>(), started["generation"].get<std::uint64_t>());
}

TEST_F(Preflight, ReportsThatCouldNotInspectAreNeverCached) {
    const auto stale = run(testing::ethernet_id);
    EXPECT_EQ(json::to_string(stale["tcp"]["reasonCodes"]), R"(["stale_network_selection"])");
    EXPECT_EQ(stale["selectedNetwork"]["interfaceId"], wifi_id);

    firewall_.fail = true;
    const auto failed = run();
    EXPECT_EQ(json::to_string(failed["udp"]["reasonCodes"]), R"(["com_inspection_failed"])");
    EXPECT_EQ(plan({Protocol::Tcp}).error(), "no_preflight");

    firewall_.fail = false;
    firewall_.present = false;
    const int before = firewall_.inspections;
    const auto unavailable = run();
    EXPECT_EQ(firewall_.inspections, before);
    for (const char* port : {"tcp", "udp"}) {
        EXPECT_EQ(unavailable[port]["verdict"], "unsupported_platform");
        EXPECT_EQ(json::to_string(unavailable[port]["reasonCodes"]), R"(["firewall_unavailable"])");
    }
    EXPECT_EQ(plan({Protocol::Tcp}).error(), "no_preflight");
}

TEST_F(Preflight, PlanErrors) {
    EXPECT_EQ(plan({}).error(), "empty_protocols");
    ASSERT_TRUE(plan({Protocol::Tcp}));
    // The user picks another interface: the plan's own inspection is stale and leaves the cache.
    ASSERT_TRUE(lan_network::select(*network_.selection, {}, testing::ethernet_id));
    EXPECT_EQ(plan({Protocol::Tcp}).error(), "environment_changed");
}

TEST_F(Preflight, PlanRemovesEachMatchingBlockRulePerProtocol) {
    FirewallRule old;
    old.name = "Old";
    old.action = RuleAction::Block;
    old.enabled = true;
    old.protocol = RuleProtocol::Any;
    old.profiles = std::vector{NetworkProfile::Private};
    old.application_name = std::string(testing::exe_normalized);
    firewall_.snapshot.rules = {old};
    state_.set_repair_capability(true);
    const auto made = plan({Protocol::Udp, Protocol::Tcp, Protocol::Udp});
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->protocols, (std::vector{Protocol::Tcp, Protocol::Udp}));
    const auto& p = made->plan;
    EXPECT_EQ(p["basedOnInspectionFingerprint"], run()["inspectionFingerprint"]);
    EXPECT_EQ(json::to_string(p["protocols"]), R"(["tcp","udp"])");
    EXPECT_EQ(json::to_string(p["targetProfiles"]), R"({"tcp":["private"],"udp":["private"]})");
    EXPECT_EQ(p["automatic"], false);
    EXPECT_EQ(json::to_string(p["blockers"]), "[]");
    const std::string allow_detail = "LocalSubnet, ApplicationName=Vokta.exe, Enabled=true";
    EXPECT_EQ(
        json::to_string(p["plannedActions"]),
        R"([{"kind":"create_or_update_allow","protocol":"tcp","profile":"private","ruleName":"Vokta.Lan.Tcp","detail":")" +
            allow_detail +
            R"("},{"kind":"check_block_source","protocol":"tcp","profile":"private","ruleName":"Old","detail":"source=Unknown"},)"
            R"({"kind":"create_or_update_allow","protocol":"udp","profile":"private","ruleName":"Vokta.Lan.Udp","detail":")" +
            allow_detail +
            R"("},{"kind":"check_block_source","protocol":"udp","profile":"private","ruleName":"Old","detail":"source=Unknown"}])");
    // The fingerprint covers "Old" once per protocol.
    FirewallProfilePolicy policy{NetworkProfile::Private, true, false, true, InboundAction::Block,
                                 LocalRuleMerge::Allowed, false};
    std::string policy_text;
    append_policy_json(policy_text, policy);
    const auto expected = json::map_object({
        {"blocksToRemove", json::Value::array({"Old", "Old"})},
        {"evaluated", json::Value::array({"private"})},
        {"exe", std::string(testing::exe_normalized)},
        {"interface", std::string(wifi_id)},
        {"policies", json::Value::array({json::parse(policy_text).value()})},
        {"protocols", json::Value::array({"tcp", "udp"})},
        {"targetProfiles", *json::parse(R"({"tcp":["private"],"udp":["private"]})")},
    });
    EXPECT_EQ(made->plan_fingerprint, fingerprint(canonical_json(expected)));
    EXPECT_EQ(p["planFingerprint"], made->plan_fingerprint);
}

TEST_F(Preflight, PortsOnlyTheUserCanRepairAreBothBlocked) {
    firewall_.snapshot.profile_policies = {FirewallProfilePolicy{NetworkProfile::Private, true, true, true,
                                                                 InboundAction::Block, LocalRuleMerge::Allowed, false}};
    const auto made = plan({Protocol::Tcp, Protocol::Udp});
    ASSERT_TRUE(made);
    EXPECT_EQ(json::to_string(made->plan["blockers"]), R"(["tcp_not_repairable","udp_not_repairable"])");
    EXPECT_EQ(json::to_string(made->plan["plannedActions"]), "[]");
    EXPECT_EQ(json::to_string(made->plan["targetProfiles"]), "{}");
    EXPECT_EQ(made->plan["automatic"], false);
}

}  // namespace
}  // namespace vokta::firewall
