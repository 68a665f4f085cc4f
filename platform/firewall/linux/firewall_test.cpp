#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/atomic_file.hpp"
#include "platform/device_nodes/machine_folder.hpp"
#include "platform/environment.hpp"
#include "platform/firewall/firewall_policy.hpp"
#include "platform/firewall/machine_files.hpp"
#include "platform/firewall/network_list.hpp"
#include "platform/linux/scratch_folder.hpp"

namespace vokta::platform {
namespace {

class SimulatedFirewall : public ::testing::Test {
protected:
    void put(std::string_view name, std::string_view text) {
        std::ofstream(folder_.path() / name, std::ios::binary) << text;
    }
    MachineFirewall stored() const {
        return parse_machine_firewall(read_file(folder_.path() / firewall_file).value()).value();
    }
    std::unique_ptr<FirewallRules> rules() {
        auto policy = open_firewall_policy();
        EXPECT_TRUE(policy) << policy.error().text;
        return policy.value()->rules().value();
    }
    std::unique_ptr<FirewallRule> rule(std::string_view name) {
        auto policy = open_firewall_policy();
        auto made = policy.value()->create_rule().value();
        EXPECT_TRUE(made->set_text(RuleText::Name, name));
        return made;
    }

    linux_backend::ScratchFolder folder_;
    ScopedEnvironment scope_{std::make_shared<MapEnvironment>(
        MapEnvironment{{std::string(simulated_windows_variable), folder_.path().string()}})};
};

TEST_F(SimulatedFirewall, WithoutAMachineEveryFacilityIsUnavailable) {
    const ScopedEnvironment none(std::make_shared<MapEnvironment>());
    EXPECT_EQ(enter_multithreaded_apartment().error().hresult, 0x80004001u);
    EXPECT_EQ(open_firewall_policy().error().hresult, 0x80040154u);
    EXPECT_EQ(network_connections().error().text,
              "the Network List Manager is not available on this system (0x80040154)");
}

TEST_F(SimulatedFirewall, AMachineWithoutItsFilesHasAnEmptyWorkingFirewall) {
    EXPECT_TRUE(enter_multithreaded_apartment());
    EXPECT_TRUE(network_connections().value().empty());
    auto policy = open_firewall_policy();
    ASSERT_TRUE(policy);
    EXPECT_EQ((*policy)->local_policy_modify_state(), modify_state_ok);
    auto all = (*policy)->rules().value();
    EXPECT_EQ(all->item("Any").error().hresult, 0x80070002u);
    EXPECT_FALSE(all->enumerate().value()->next());

    put(firewall_file, "{");
    EXPECT_EQ(open_firewall_policy().error().hresult, 0x8007000Du);
    put(com_file, R"({"init_error":{"hresult":"0x8001010E"}})");
    EXPECT_EQ(enter_multithreaded_apartment().error().text, "0x8001010E");
}

TEST_F(SimulatedFirewall, ChangesAreStoredAndSeenByTheNextPolicy) {
    auto first = rules();
    auto added = rule("Vokta.Lan.Tcp");
    ASSERT_TRUE(added->set_number(RuleNumber::Profiles, profile_public));
    ASSERT_TRUE(first->add(*added));
    ASSERT_TRUE(first->add(*rule("Vokta.Lan.Tcp")));  // names are not unique
    ASSERT_TRUE(first->add(*rule("Other")));
    EXPECT_EQ(stored().rules.size(), 3u);

    auto second = rules();
    EXPECT_EQ(second->item("Vokta.Lan.Tcp").value()->number(RuleNumber::Profiles), profile_public);
    // A rule object keeps naming its rule: a live one writes through to the file.
    auto live = second->item("Other").value();
    ASSERT_TRUE(second->remove("Vokta.Lan.Tcp"));
    ASSERT_TRUE(live->set_enabled(true));
    EXPECT_TRUE(stored().rules.back().enabled);
    EXPECT_EQ(second->item("Vokta.Lan.Tcp").value()->number(RuleNumber::Profiles), profiles_all);
    EXPECT_TRUE(second->remove("Nobody"));

    // The enumerator walks what was there when it opened and is still there.
    auto walk = second->enumerate().value();
    ASSERT_TRUE(second->remove("Other"));
    ASSERT_TRUE(second->add(*rule("Late")));
    auto only = walk->next();
    ASSERT_TRUE(only && *only);
    EXPECT_EQ((*only)->text(RuleText::Name), "Vokta.Lan.Tcp");
    EXPECT_FALSE(walk->next());
    EXPECT_EQ(live->text(RuleText::Name).error().hresult, 0x80070002u);
}

TEST_F(SimulatedFirewall, AnElementThatIsNoRuleIsEnumeratedInItsPlaceButNeverFound) {
    put(firewall_file, R"({"rules":[{"Name":"A"},{"Name":"Hidden","RuleInterface":false},{"Name":"B"}]})");
    auto all = rules();
    auto walk = all->enumerate().value();
    std::vector<std::string> seen;
    while (auto element = walk->next()) {
        seen.push_back(*element ? (*element)->text(RuleText::Name).value() : "(no rule)");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "(no rule)", "B"}));
    EXPECT_EQ(all->item("Hidden").error().hresult, 0x80070002u);
    ASSERT_TRUE(all->remove("Hidden"));
    EXPECT_EQ(stored().rules.size(), 3u);
}

TEST_F(SimulatedFirewall, FailuresHitTheCallsTheyNameAndCountDownInTheFile) {
    put(firewall_file, R"({"rules":[{"Name":"Vokta.Lan.Stage.ab.tcp"},{"Name":"Vokta.Lan.Udp"}],"failures":[
        {"operation":"remove","rule":"Vokta.Lan.Stage.*.tcp","hresult":"0x80070005","message":"Access is denied.","times":2},
        {"operation":"read","rule":"Vokta.Lan.Udp","property":"Description","hresult":"0x80004005"},
        {"operation":"add","rule":"New","hresult":"0x800706BA","times":1}]})");
    auto all = rules();
    EXPECT_EQ(all->remove("Vokta.Lan.Stage.ab.tcp").error().text, "Access is denied. (0x80070005)");
    EXPECT_EQ(stored().failures.front().times, 1u);
    auto udp = all->item("Vokta.Lan.Udp").value();
    EXPECT_FALSE(udp->text(RuleText::Description));
    EXPECT_TRUE(udp->text(RuleText::Grouping));
    EXPECT_EQ(all->add(*rule("New")).error().hresult, 0x800706BAu);
    EXPECT_TRUE(all->add(*rule("New")));

    auto next_run = rules();
    EXPECT_FALSE(next_run->remove("Vokta.Lan.Stage.ab.tcp"));
    EXPECT_TRUE(next_run->remove("Vokta.Lan.Stage.ab.tcp"));
    EXPECT_EQ(stored().failures.size(), 1u);
    EXPECT_EQ(stored().rules.size(), 2u);

    put(firewall_file, R"({"modify_state":2,"failures":[{"operation":"rules","hresult":"0x80004005"},
        {"operation":"create_rule","hresult":"0x80004002"}]})");
    auto policy = open_firewall_policy().value();
    EXPECT_EQ(policy->local_policy_modify_state(), 2);
    EXPECT_FALSE(policy->rules());
    EXPECT_FALSE(policy->create_rule());
    put(firewall_file, R"({"failures":[{"operation":"open","hresult":"0x80070422","times":1}]})");
    EXPECT_EQ(open_firewall_policy().error().hresult, 0x80070422u);
    EXPECT_TRUE(open_firewall_policy());
}

TEST_F(SimulatedFirewall, ConnectionsAndTheirListingFailure) {
    put(network_list_file, R"({"connections":[{"adapter_id":"{0F1E2D3C-4B5A-4968-A766-554433221100}","category":1}]})");
    const auto listed = network_connections().value();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].category, network_category_private);
    put(network_list_file, R"({"error":{"hresult":"0x80040154"}})");
    EXPECT_EQ(network_connections().error().hresult, 0x80040154u);
}

}  // namespace
}  // namespace vokta::platform
