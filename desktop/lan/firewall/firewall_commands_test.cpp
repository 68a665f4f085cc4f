// The three commands as the web app calls them: their arguments are checked before any body runs,
// and the preflight answers its report through the dispatcher.
#include "desktop/lan/firewall/firewall_commands.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "desktop/base/commands/async_runtime.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/lan/firewall/firewall_test_support.hpp"
#include "testing/eventually.hpp"

namespace vokta::firewall {
namespace {

class FirewallCommands : public ::testing::Test {
protected:
    FirewallCommands() { app_.state().manage(std::make_shared<commands::AsyncRuntime>(1, 2)); }

    std::pair<bool, std::string> call(std::string name, std::string_view args) {
        auto recorded = commands::testing::recorded_call(std::move(name), *json::parse(args));
        EXPECT_TRUE(commands::dispatch(firewall_command_entries(), app_, std::move(recorded.call)));
        EXPECT_TRUE(vokta::testing::eventually([&] { return recorded.answer->has_value(); }));
        return recorded.answer->value_or({false, "no answer"});
    }

    commands::testing::FakeApp app_;
};

TEST_F(FirewallCommands, ArgumentsAreCheckedBeforeTheBody) {
    const std::string id = R"("interfaceId":"x")";
    const struct {
        const char* command;
        std::string args;
        const char* error_part;
    } cases[] = {
        {"firewall_preflight", "{}", "interfaceId"},
        {"firewall_preflight", R"({"interfaceId":7})", "invalid args `interfaceId`"},
        {"firewall_repair_plan", "{" + id + R"(,"protocols":["icmp"]})", "invalid args `protocols`"},
        {"firewall_repair_plan", "{" + id + R"(,"protocols":"tcp"})", "invalid args `protocols`"},
        {"firewall_repair_plan", "{" + id + "}", "protocols"},
        {"firewall_repair", "{" + id + R"(,"protocols":["tcp"]})", "expectedPlanFingerprint"},
        {"firewall_repair", "{" + id + R"(,"protocols":[{"udp":1}],"expectedPlanFingerprint":"f"})",
         "invalid args `protocols`"},
        // Well-formed arguments reach the body, which here finds no states.
        {"firewall_repair_plan", "{" + id + R"(,"protocols":[{"tcp":null},"udp"]})", "state not managed"},
        {"firewall_repair", "{" + id + R"(,"protocols":[],"expectedPlanFingerprint":"f"})", "state not managed"},
    };
    for (const auto& c : cases) {
        const auto [ok, text] = call(c.command, c.args);
        EXPECT_FALSE(ok) << c.command << " " << c.args;
        EXPECT_NE(text.find(c.error_part), std::string::npos) << c.command << " " << c.args << ": " << text;
    }
}

TEST_F(FirewallCommands, ThePreflightAnswersItsReport) {
    testing::Network network;
    testing::ScriptedFirewall firewall;
    app_.state().manage(network.selection);
    app_.state().manage(std::make_shared<FirewallState>(firewall.services()));
    const auto [ok, text] = call("firewall_preflight", R"({"interfaceId":")" + std::string(testing::wifi_id) + "\"}");
    ASSERT_TRUE(ok) << text;
    const auto report = *json::parse(text);
    // No listener and no cursor link are managed: both ports are not ready.
    EXPECT_EQ(json::to_string(report["tcp"]["reasonCodes"]), R"(["listener_not_ready"])");
    EXPECT_EQ(json::to_string(report["udp"]["reasonCodes"]), R"(["listener_not_ready"])");
    EXPECT_EQ(firewall.inspections, 1);
    const auto [plan_ok, plan] = call("firewall_repair_plan",
                                      R"({"interfaceId":")" + std::string(testing::wifi_id) + R"(","protocols":[]})");
    EXPECT_FALSE(plan_ok);
    EXPECT_EQ(plan, R"("empty_protocols")");
}

}  // namespace
}  // namespace vokta::firewall
