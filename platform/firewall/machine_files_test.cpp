#include "platform/firewall/machine_files.hpp"

#include <gtest/gtest.h>

namespace vokta::platform {
namespace {

TEST(FirewallMachineFile, RulesTakeTheFirewallDefaultsAndReadBackEqualWhenWritten) {
    const auto machine = parse_machine_firewall(R"({"modify_state":1,"rules":[
        {"Name":"A","Protocol":6,"Profiles":2,"Enabled":true},{"Name":"B","Direction":2},
        {"Name":"C","RuleInterface":false}],
        "failures":[{"operation":"add","rule":"Vokta.*","hresult":"0x80070005","message":"Access is denied.","times":2},
                    {"operation":"read","property":"Profiles","hresult":"0x80004005"}]})");
    ASSERT_TRUE(machine) << machine.error();
    EXPECT_EQ(machine->modify_state, 1);
    ASSERT_EQ(machine->rules.size(), 3u);
    const RuleRecord& a = machine->rules[0];
    EXPECT_EQ(a.text(RuleText::Name), "A");
    EXPECT_EQ(a.number(RuleNumber::Protocol), protocol_tcp);
    EXPECT_EQ(a.number(RuleNumber::Profiles), profile_private);
    EXPECT_TRUE(a.enabled);
    const RuleRecord& b = machine->rules[1];
    EXPECT_EQ(b.number(RuleNumber::Protocol), protocol_any);
    EXPECT_EQ(b.number(RuleNumber::Direction), direction_out);
    EXPECT_EQ(b.number(RuleNumber::Profiles), profiles_all);
    EXPECT_EQ(b.number(RuleNumber::Action), action_allow);
    EXPECT_EQ(b.text(RuleText::RemoteAddresses), "*");
    EXPECT_EQ(b.text(RuleText::InterfaceTypes), "All");
    EXPECT_FALSE(b.enabled);
    EXPECT_TRUE(b.rule_interface);
    EXPECT_FALSE(machine->rules[2].rule_interface);
    ASSERT_EQ(machine->failures.size(), 2u);
    EXPECT_EQ(machine->failures[0].hresult, 0x80070005u);
    EXPECT_EQ(machine->failures[0].times, 2u);

    const auto again = parse_machine_firewall(machine_firewall_text(*machine));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, *machine);
}

TEST(FirewallMachineFile, RefusesWhatTheSimulationCouldNotActOn) {
    for (const char* text : {
             R"({"rules":[{"Name":"A","Colour":"red"}]})",
             R"({"rules":[{"Protocol":"tcp"}]})",
             R"({"failures":[{"operation":"explode","hresult":"0x80070005"}]})",
             R"({"failures":[{"operation":"add","hresult":"80070005"}]})",
             R"({"failures":[{"operation":"read","property":"Colour","hresult":"0x80070005"}]})",
             R"({"failures":[{"operation":"add","hresult":"0x80070005","times":0}]})",
             R"({"modify_state":0,"modify_state":1})",
         }) {
        EXPECT_FALSE(parse_machine_firewall(text)) << text;
    }
}

TEST(FirewallMachineFile, NamePatterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    for (const Case& c : {
             Case{"Vokta.Lan.Tcp", "Vokta.Lan.Tcp", true},
             Case{"Vokta.Lan.Tcp", "vokta.lan.tcp", false},
             Case{"Vokta.Lan.Stage.*", "Vokta.Lan.Stage.0f1e.udp", true},
             Case{"Vokta.Lan.Stage.*.tcp", "Vokta.Lan.Stage.0f1e.tcp", true},
             Case{"Vokta.Lan.Stage.*.tcp", "Vokta.Lan.Stage.0f1e.udp", false},
             Case{"*a*a", "banana", true},
             Case{"*", "", true},
             Case{"a", "", false},
         }) {
        EXPECT_EQ(name_pattern_matches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    }
}

TEST(FirewallMachineFile, ConnectionsWithTheirGuidsAndPerPropertyFailures) {
    const auto list = parse_machine_network_list(R"({"connections":[
        {"adapter_id":"{0F1E2D3C-4B5A-4968-A766-554433221100}","category":2},
        {"adapter_id":"0f1e2d3c-4b5a-4968-a766-554433221100","connected":false},
        {"adapter_id_error":{"hresult":"0x80004005"},"category_error":{"hresult":"0x8000FFFF","message":"Catastrophic failure"}}]})");
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->connections.size(), 3u);
    EXPECT_EQ(guid_text(list->connections[0].adapter_id.value()), "0f1e2d3c-4b5a-4968-a766-554433221100");
    EXPECT_EQ(list->connections[0].adapter_id, list->connections[1].adapter_id);
    EXPECT_EQ(list->connections[0].category, network_category_domain_authenticated);
    EXPECT_EQ(list->connections[1].connected, false);
    EXPECT_EQ(list->connections[1].category, network_category_public);
    EXPECT_EQ(list->connections[2].adapter_id.error().text, "0x80004005");
    EXPECT_EQ(list->connections[2].category.error().text, "Catastrophic failure (0x8000FFFF)");
    EXPECT_EQ(list->connections[2].connected, true);

    for (const char* text :
         {R"({"connections":[{}]})", R"({"connections":[{"adapter_id":"{0F1E2D3C-4B5A-4968-A766-55443322110}"}]})",
          R"({"connections":[{"adapter_id":"+f1e2d3c-4b5a-4968-a766-554433221100"}]})",
          R"({"error":{"hresult":"0x1"}})"}) {
        EXPECT_FALSE(parse_machine_network_list(text)) << text;
    }
    EXPECT_EQ(parse_machine_com(R"({"init_error":{"hresult":"0x8001010E"}})").value().init_error->hresult, 0x8001010Eu);
    EXPECT_FALSE(parse_machine_com(R"({"init_error":{}})"));
}

}  // namespace
}  // namespace vokta::platform
