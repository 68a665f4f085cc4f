#include "desktop/drivers/helper/helper_status.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/drivers/helper/testing/helper_fixture.hpp"

namespace vokta::helper {
namespace {

TEST(SupportsFirewallRepair, NeedsAStatusOfProtocolTwoListingTheRepair) {
    struct Case {
        std::string_view answer;
        bool supported;
    };
    const Case cases[] = {
        {R"({"ok":true,"data":{"kind":"status","protocol_version":2,"capabilities":["firewall-repair-v1"]}})", true},
        {R"({"data":{"kind":"status","protocol_version":3,"capabilities":[7,"x","firewall-repair-v1"]}})", true},
        {R"({"ok":true,"data":{"kind":"status","protocol_version":1,"capabilities":["firewall-repair-v1"]}})", false},
        {R"({"ok":true,"data":{"kind":"status","protocol_version":2.5,"capabilities":["firewall-repair-v1"]}})", false},
        {R"({"ok":true,"data":{"kind":"status","protocol_version":-2,"capabilities":["firewall-repair-v1"]}})", false},
        {R"({"ok":true,"data":{"kind":"inspect","protocol_version":2,"capabilities":["firewall-repair-v1"]}})", false},
        {R"({"ok":true,"data":{"kind":"status","protocol_version":2,"capabilities":["Firewall-Repair-v1"]}})", false},
        {R"({"ok":true,"data":{"kind":"status","protocol_version":2}})", false},
        {R"({"ok":true,"data":{"kind":"status","protocol_version":2,"capabilities":"firewall-repair-v1"}})", false},
        {R"([])", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(supports_firewall_repair(json::Value::parse(c.answer)), c.supported) << c.answer;
    }
}

class HelperStatus : public testing::HelperFixture {};

TEST_F(HelperStatus, TheRealHelperOffersTheRepairAndAMissingOneDoesNot) {
    HelperCapabilities missing;
    missing.firewall_repair = true;
    check_helper_status(*make_state(), missing);
    EXPECT_FALSE(missing.firewall_repair);

    real_helper();
    HelperCapabilities found;
    check_helper_status(*make_state(), found);
    EXPECT_TRUE(found.firewall_repair);
}

}  // namespace
}  // namespace vokta::helper
