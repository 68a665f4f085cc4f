#include "desktop/shell/lib/api_client_setup.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/api/test_support.hpp"

namespace vokta::lib {
namespace {

struct ConfigCase {
    const char* label;
    std::optional<std::string> base_url;
    std::optional<std::string> dist_area;
    std::string used_base_url;  // what the built client uses
    std::int32_t used_dist_area;
};

TEST(ApiClientSetup, AppliesTheEnvironmentOverridesToTheDefaults) {
    const std::string fallback(core::api::kDefaultBaseUrl);
    const std::vector<ConfigCase> cases = {
        {"nothing set", std::nullopt, std::nullopt, fallback, 0},
        {"https with trailing slashes", " https://cloud.example.test/api/v2/// ", std::nullopt,
         "https://cloud.example.test/api/v2", 0},
        {"scheme and host only", "https://cloud.example.test", std::nullopt, "https://cloud.example.test", 0},
        {"plain http refused", "http://cloud.example.test/api/v1", std::nullopt, fallback, 0},
        {"loopback http accepted", "http://127.0.0.1:40123/api/v1/", std::nullopt, "http://127.0.0.1:40123/api/v1", 0},
        {"blank base url", "   ", std::nullopt, fallback, 0},
        {"negative area", std::nullopt, " -42 ", fallback, -42},
        {"largest area", std::nullopt, "2147483647", fallback, 2147483647},
        {"area out of range", std::nullopt, "2147483648", fallback, 0},
        {"area not a number", std::nullopt, "eu", fallback, 0},
    };
    for (const auto& c : cases) {
        platform::MapEnvironment environment;
        if (c.base_url) {
            environment.set("VOKTA_API_BASE_URL", *c.base_url);
        }
        if (c.dist_area) {
            environment.set("VOKTA_DIST_AREA", *c.dist_area);
        }
        const auto config = api_config_from(environment);
        EXPECT_EQ(config.dist_area, c.used_dist_area) << c.label;
        EXPECT_EQ(config.app_version, "0.10.3100") << c.label;
        const auto client = core::api::ApiClient::create(config, core::api::testing::FakeKeyring{}.store());
        EXPECT_EQ(core::api::client::base_url(*client), c.used_base_url) << c.label;
    }
}

}  // namespace
}  // namespace vokta::lib
