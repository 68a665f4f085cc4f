#include "core/api/http_agent.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vokta::core::api {
namespace {

TEST(HttpAgent, TakesItsSettingsFromTheConfiguration) {
    ApiConfig config;
    config.app_version = "1.2.3";
    const AgentSettings settings = agent_settings(config);
    EXPECT_EQ(settings.user_agent, "Vokta/1.2.3");
    EXPECT_EQ(settings.connect_timeout, std::chrono::seconds(30));
    EXPECT_EQ(settings.request_timeout, std::chrono::seconds(15));
    EXPECT_EQ(settings.max_redirects, 5);
    EXPECT_EQ(settings.max_idle_total, 100u);
    EXPECT_EQ(settings.max_idle_per_host, 1u);
}

TEST(HttpAgent, KeepsOneIdleHandlePerOriginAndReusesIt) {
    HttpAgent agent(agent_settings({}));
    {
        auto a = agent.lease("https://api.example.test/api/v1/profiles");
        auto b = agent.lease("https://API.example.test:443/other");
        ASSERT_NE(a.native(), nullptr);
        ASSERT_NE(b.native(), nullptr);
        EXPECT_NE(a.native(), b.native()) << "two requests at once get two handles";
    }
    EXPECT_EQ(agent.idle_handles(), 1u) << "the second idle handle of one origin is closed";
    const auto again = agent.lease("https://api.example.test/api/v1/auth/me");
    EXPECT_EQ(agent.idle_handles(), 0u) << "the idle handle was taken again";
    const auto other = agent.lease("https://elsewhere.example.test/");
    EXPECT_NE(other.native(), again.native());
}

TEST(HttpAgent, KeepsAtMostAHundredIdleHandlesInAll) {
    HttpAgent agent(agent_settings({}));
    {
        std::vector<HttpAgent::Lease> leases;
        for (int i = 0; i < 101; ++i) {
            leases.push_back(agent.lease("https://host" + std::to_string(i) + ".example.test/"));
        }
    }
    EXPECT_EQ(agent.idle_handles(), 100u);
    const auto unparsable = agent.lease("no url at all");
    EXPECT_NE(unparsable.native(), nullptr);
}

TEST(HttpAgent, AHandleOfAnUnparsableUrlIsNeverKept) {
    HttpAgent agent(agent_settings({}));
    {
        const auto lease = agent.lease("::");
    }
    EXPECT_EQ(agent.idle_handles(), 0u);
}

TEST(UrlOrigin, NamesSchemeHostAndPortInLowerCase) {
    EXPECT_EQ(url_origin("https://API.Example.test/api/v1?x=1"), "https://api.example.test:443");
    EXPECT_EQ(url_origin("http://127.0.0.1:8080/api"), "http://127.0.0.1:8080");
    EXPECT_EQ(url_origin("http://[::1]/"), "http://[::1]:80");
    EXPECT_EQ(url_origin("nonsense"), "");
}

}  // namespace
}  // namespace vokta::core::api
