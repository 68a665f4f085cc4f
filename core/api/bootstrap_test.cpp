#include "core/api/bootstrap.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/api/decode_json.hpp"

namespace vokta::core::api {
namespace {

TEST(Bootstrap, DecodesWithDefaultsAndHandsOnPassThroughMembersSorted) {
    const auto minimal = client::decode_json<Bootstrap>(R"({"api":{},"security":{},"serverTime":null,"x":1})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(json::to_string(json::encode(*minimal)),
              R"({"serverTime":null,"environment":null,"api":{"baseUrl":null,)"
              R"("minSupportedClientVersion":null,"latestClientVersion":null,"forceUpdate":false,)"
              R"("updateUrl":null,"maintenance":{"enabled":false,"message":""}},)"
              R"("security":{"httpsRequired":false,"anonymousRequired":false,)"
              R"("requestSignatureRequiredFor":[],"signatureAlgorithm":null,)"
              R"("timestampMaxSkewSeconds":null},"limits":null,"features":null,)"
              R"("endpoints":null,"config":null,"notices":null})");
    const auto config = client::decode_json<Bootstrap>(
        R"({"api":{},"security":{},"config":{"b":1,"a":{"d":1,"c":2}}})");
    ASSERT_TRUE(config);
    EXPECT_EQ(json::to_string(config->config), R"({"a":{"c":2,"d":1},"b":1})");
}

TEST(Bootstrap, RefusesAnswersOfTheWrongShape) {
    struct Case {
        const char* body;
        const char* names;
    };
    for (const Case& c : {Case{R"({"api":{}})", "missing field `security`"},
                          Case{R"({"api":{"forceUpdate":null},"security":{}})", "expected a boolean"},
                          Case{R"({"api":{"maintenance":null},"security":{}})", "struct Maintenance"},
                          Case{R"({"api":{},"security":"on"})", "struct BootstrapSecurity"},
                          Case{R"({"api":{},"api":{},"security":{}})", "duplicate field `api`"},
                          Case{R"({"api":{},"security":{}} x)", ""}}) {
        const auto decoded = client::decode_json<Bootstrap>(c.body);
        ASSERT_FALSE(decoded) << c.body;
        EXPECT_EQ(decoded.error().code, "invalid_response");
        EXPECT_THAT(*decoded.error().message, ::testing::HasSubstr(c.names)) << c.body;
    }
}

TEST(Bootstrap, MergesTheServicesTemplatesAfterTheDefaultsOnce) {
    auto expected = default_signature_templates();
    expected.push_back("/auth/me");
    expected.push_back("/auth/me/");
    EXPECT_EQ(client::merged_signature_templates({"/auth/me", "/sharing/import", "/auth/me", "/auth/me/"}), expected);
    auto replaced = default_signature_templates();
    replaced.push_back("/profiles");
    EXPECT_EQ(client::merged_signature_templates({"/profiles"}), replaced);
}

}  // namespace
}  // namespace vokta::core::api
