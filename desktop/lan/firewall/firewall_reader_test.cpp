// The inspection as the COM worker runs it, over simulated machines: what each rule and profile
// reads as, and the warnings of the steps that fail, in their order.
#include "desktop/lan/firewall/firewall_reader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/device_nodes/machine_folder.hpp"
#include "platform/environment.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::firewall {
namespace {

using P = NetworkProfile;

std::string policy_text(const FirewallProfilePolicy& policy) {
    std::string text;
    append_policy_json(text, policy);
    return text;
}

class InspectionOnMachine : public ::testing::Test {
protected:
    void put(std::string_view name, std::string_view text) const {
        std::ofstream(folder_.path() / name, std::ios::binary) << text;
    }
    FirewallSnapshot inspected(const std::vector<P>& profiles = {P::Private}, std::string_view alias = "Wi-Fi") {
        auto snapshot = run_firewall_job(worker_, profiles, alias);
        EXPECT_TRUE(snapshot) << snapshot.error();
        return snapshot.value_or(FirewallSnapshot{});
    }

    testing::ScratchFolder folder_;
    platform::ScopedEnvironment environment_{std::make_shared<platform::MapEnvironment>(
        platform::MapEnvironment{{std::string(platform::simulated_windows_variable), folder_.path().string()}})};
    win_com::ComWorker worker_;
};

TEST_F(InspectionOnMachine, RulesReadAsTheSnapshotKeepsThem) {
    const auto program = folder_.path() / "Bin" / "Vokta.exe";
    std::filesystem::create_directories(program.parent_path());
    std::ofstream(program) << "x";
    std::filesystem::create_symlink(program, folder_.path() / "Link.exe");
    put("firewall.json", R"({"rules": [
        {"Name": "Linked", "ApplicationName": ")" +
                             (folder_.path() / "Link.exe").string() + R"(", "Profiles": 0,
         "Protocol": 6, "Enabled": true, "Grouping": "  "},
        {"Name": "NoRule", "Protocol": 6, "Enabled": true, "RuleInterface": false},
        {"Name": "Svc", "ApplicationName": "%SystemRoot%\\system32\\svchost.exe", "Profiles": 2147483647,
         "ServiceName": "Dnscache", "Protocol": 17, "Grouping": "@FirewallAPI.dll,-1", "Action": 0},
        {"Name": "Share", "ApplicationName": "\\\\Host\\Share\\App.EXE", "Protocol": 47, "Profiles": 6,
         "InterfacesKind": "other"},
        {"Name": "Out", "Direction": 2},
        {"Name": "Listed", "Interfaces": ["Ethernet"], "InterfaceTypes": "Lan,Wireless", "LocalPorts": "80, 443"},
        {"Name": "EmptyList", "Interfaces": []}
    ]})");
    const auto snapshot = inspected();
    ASSERT_EQ(snapshot.rules.size(), 5u);
    const auto& linked = snapshot.rules[0];
    EXPECT_EQ(linked.application_name, ascii_lower(std::filesystem::canonical(program).string()));
    EXPECT_EQ(linked.profiles, std::optional(std::vector<P>{}));
    EXPECT_EQ(linked.protocol, RuleProtocol::Tcp);
    EXPECT_TRUE(linked.enabled);
    EXPECT_EQ(linked.group, std::nullopt);
    EXPECT_EQ(linked.group_state, std::nullopt);
    EXPECT_EQ(linked.action, RuleAction::Allow);
    const auto& svc = snapshot.rules[1];
    EXPECT_EQ(svc.application_name, "%systemroot%\\system32\\svchost.exe");
    EXPECT_EQ(svc.profiles, std::nullopt);
    EXPECT_EQ(svc.service_name, "Dnscache");
    EXPECT_EQ(svc.group, "@FirewallAPI.dll,-1");
    EXPECT_EQ(svc.group_state, GroupState::Enabled);
    EXPECT_EQ(svc.action, RuleAction::Block);
    EXPECT_EQ(svc.protocol, RuleProtocol::Udp);
    const auto& share = snapshot.rules[2];
    EXPECT_EQ(share.application_name, "\\\\host\\share\\app.exe");
    EXPECT_EQ(share.protocol, RuleProtocol::Other);
    EXPECT_EQ(share.interfaces.form, InterfaceSet::Form::Unresolved);
    EXPECT_EQ(share.profiles, (std::vector{P::Private, P::Public}));
    EXPECT_EQ(snapshot.rules[3].name, "Listed");
    EXPECT_EQ(snapshot.rules[3].interfaces.form, InterfaceSet::Form::Unresolved);
    EXPECT_EQ(snapshot.rules[3].local_ports.ports.size(), 2u);
    EXPECT_EQ(snapshot.rules[4].interfaces.form, InterfaceSet::Form::Any);
    EXPECT_EQ(snapshot.local_policy_modify_state, "ok");
    EXPECT_EQ(snapshot.active_profiles, std::vector{P::Private});
    EXPECT_TRUE(snapshot.warnings.empty());
}

TEST_F(InspectionOnMachine, ProfilePoliciesFromThePolicyAndWmi) {
    put("firewall.json", R"({"current_profiles": 2147483647, "modify_state": 1, "profiles": [
        {"type": 2, "DefaultInboundAction": 1, "BlockAllInboundTraffic": 1},
        {"type": 4, "FirewallEnabled": 0}]})");
    put("profiles_wmi.json", R"({"rows": [
        {"Name": "PRIVATE", "AllowInboundRules": 0, "AllowLocalFirewallRules": 0,
         "DisabledInterfaceAliases": ["NotConfigured", 7, "wi-fi"]},
        {"Name": "Public", "AllowInboundRules": 5, "DisabledInterfaceAliases": ["NotConfigured"]},
        {"Name": "Other", "AllowInboundRules": 1},
        {"AllowInboundRules": 1}]})");
    const auto snapshot = inspected({P::Private, P::Private, P::Public, P::Domain});
    EXPECT_EQ(policy_text(snapshot.profile_policies[0]),
              R"({"allowInboundRules":false,"blockAllInbound":true,"defaultInboundAction":"allow",)"
              R"("excludedOnSelectedInterface":true,"firewallEnabled":true,"localRuleMerge":"blocked",)"
              R"("profile":"private"})");
    EXPECT_EQ(snapshot.profile_policies[1], snapshot.profile_policies[0]);
    EXPECT_EQ(policy_text(snapshot.profile_policies[2]),
              R"({"allowInboundRules":true,"blockAllInbound":false,"defaultInboundAction":"block",)"
              R"("excludedOnSelectedInterface":false,"firewallEnabled":false,"localRuleMerge":"unknown",)"
              R"("profile":"public"})");
    EXPECT_EQ(policy_text(snapshot.profile_policies[3]),
              R"({"allowInboundRules":null,"blockAllInbound":false,"defaultInboundAction":"block",)"
              R"("excludedOnSelectedInterface":false,"firewallEnabled":true,"localRuleMerge":"unknown",)"
              R"("profile":"domain"})");
    EXPECT_EQ(snapshot.active_profiles, (std::vector{P::Domain, P::Private, P::Public}));
    EXPECT_EQ(snapshot.local_policy_modify_state, "restricted");
    EXPECT_TRUE(snapshot.warnings.empty());
}

TEST_F(InspectionOnMachine, EachFailingStepLeavesItsWarningOrFallback) {
    const std::string denied = R"("hresult": "0x80070005", "message": "Access is denied.")";
    const struct {
        const char* what;
        std::string firewall, wmi;
        std::vector<std::string> warnings;
    } cases[] = {
        {"the locator",
         "{}",
         R"({"error": {"step": "locator", )" + denied + "}}",
         {"cim_profile_read_failed:CoCreateInstance(WbemLocator): Access is denied. (0x80070005)",
          "profile_policy_defaulted"}},
        {"the connection",
         "{}",
         R"({"error": {"step": "connect", "hresult": "0x8004100E"}})",
         {"cim_profile_read_failed:ConnectServer: 0x8004100E", "profile_policy_defaulted"}},
        {"the blanket",
         "{}",
         R"({"error": {"step": "blanket", )" + denied + "}}",
         {"cim_profile_read_failed:CoSetProxyBlanket: Access is denied. (0x80070005)", "profile_policy_defaulted"}},
        {"the query",
         "{}",
         R"({"error": {"step": "query", )" + denied + "}}",
         {"cim_profile_read_failed:ExecQuery: Access is denied. (0x80070005)", "profile_policy_defaulted"}},
        {"no profile rows", "{}", R"({"rows": []})", {"profile_policy_defaulted"}},
        {"the rules collection",
         R"({"failures": [{"operation": "rules", )" + denied + "}]}",
         "{\"rows\": [{\"Name\": \"private\"}]}",
         {"rule_enumeration_failed:Rules(): Access is denied. (0x80070005)"}},
        {"a missing rules collection",
         R"({"failures": [{"operation": "rules", "hresult": "0x00000000"}]})",
         "{\"rows\": [{\"Name\": \"private\"}]}",
         {"rule_enumeration_failed:Rules(): Invalid pointer (0x80004003)"}},
        {"the enumerator",
         R"({"failures": [{"operation": "enumerate", )" + denied + "}]}",
         "{\"rows\": [{\"Name\": \"private\"}]}",
         {"rule_enumeration_failed:_NewEnum: Access is denied. (0x80070005)"}},
        {"a missing enumerator interface",
         R"({"failures": [{"operation": "cast_enumerator", "hresult": "0x00000000"}]})",
         "{\"rows\": [{\"Name\": \"private\"}]}",
         {"rule_enumeration_failed:cast IEnumVARIANT: Invalid pointer (0x80004003)"}},
        {"both",
         R"({"failures": [{"operation": "cast_enumerator", "hresult": "0x80004002"}]})",
         R"({"error": {"step": "query", "hresult": "0x80041017"}})",
         {"cim_profile_read_failed:ExecQuery: 0x80041017", "profile_policy_defaulted",
          "rule_enumeration_failed:cast IEnumVARIANT: 0x80004002"}},
    };
    for (const auto& c : cases) {
        put("firewall.json", c.firewall);
        put("profiles_wmi.json", c.wmi);
        const auto snapshot = inspected();
        EXPECT_EQ(snapshot.warnings, c.warnings) << c.what;
        EXPECT_TRUE(snapshot.rules.empty()) << c.what;
        ASSERT_EQ(snapshot.profile_policies.size(), 1u) << c.what;
    }
    put("profiles_wmi.json", R"({"error": {"step": "query", "hresult": "0x80041017"}})");
    const auto defaulted = inspected().profile_policies.front();
    EXPECT_EQ(defaulted.allow_inbound_rules, std::nullopt);
    EXPECT_EQ(defaulted.local_rule_merge, LocalRuleMerge::Unknown);
    EXPECT_FALSE(defaulted.excluded_on_selected_interface);
}

TEST_F(InspectionOnMachine, UnreadableValuesTakeTheirFallbacks) {
    put("firewall.json", R"({"rules": [{"Name": "R", "Protocol": 6, "Profiles": 2, "Action": 1, "Enabled": true,
        "ApplicationName": "c:\\x.exe", "Grouping": "G", "Interfaces": ["a"]}],
      "failures": [
        {"operation": "read", "property": "Name", "hresult": "0x80070005"},
        {"operation": "read", "property": "Protocol", "hresult": "0x80070005"},
        {"operation": "read", "property": "Profiles", "hresult": "0x80070005"},
        {"operation": "read", "property": "Action", "hresult": "0x80070005"},
        {"operation": "read", "property": "Enabled", "hresult": "0x80070005"},
        {"operation": "read", "property": "ApplicationName", "hresult": "0x80070005"},
        {"operation": "read", "property": "Grouping", "hresult": "0x80070005"},
        {"operation": "read", "property": "Interfaces", "hresult": "0x80070005"},
        {"operation": "profile", "rule": "private", "hresult": "0x80070005"},
        {"operation": "current_profiles", "hresult": "0x80070005"},
        {"operation": "modify_state", "hresult": "0x80070005"}]})");
    const auto snapshot = inspected();
    ASSERT_EQ(snapshot.rules.size(), 1u);
    const auto& rule = snapshot.rules.front();
    EXPECT_EQ(rule.name, "");
    EXPECT_EQ(rule.protocol, RuleProtocol::Any);
    EXPECT_EQ(rule.profiles, std::nullopt);
    EXPECT_EQ(rule.action, RuleAction::Block);
    EXPECT_FALSE(rule.enabled);
    EXPECT_EQ(rule.application_name, std::nullopt);
    EXPECT_EQ(rule.group, std::nullopt);
    EXPECT_EQ(rule.interfaces.form, InterfaceSet::Form::Any);
    const auto& policy = snapshot.profile_policies.front();
    EXPECT_EQ(policy.firewall_enabled, std::nullopt);
    EXPECT_EQ(policy.block_all_inbound, std::nullopt);
    EXPECT_EQ(policy.default_inbound_action, InboundAction::Unknown);
    EXPECT_TRUE(snapshot.active_profiles.empty());
    EXPECT_EQ(snapshot.local_policy_modify_state, "unknown");
}

TEST_F(InspectionOnMachine, OnlyThePolicyObjectFailsTheInspection) {
    put("firewall.json", R"({"failures": [{"operation": "open", "hresult": "0x80070422"}]})");
    EXPECT_EQ(run_firewall_job(worker_, {P::Private}, "Wi-Fi").error(), "CoCreateInstance(NetFwPolicy2): 0x80070422");
}

}  // namespace
}  // namespace vokta::firewall
