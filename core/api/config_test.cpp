#include "core/api/config.hpp"

#include <gtest/gtest.h>

#include "common/log/testing.hpp"

namespace vokta::core::api {
namespace {

TEST(ApiConfig, DefaultsDescribeTheDesktopApplication) {
    const ApiConfig config = ApiConfig::defaults();
    EXPECT_EQ(config.base_url, kDefaultBaseUrl);
    EXPECT_TRUE(config.base_url.starts_with("https://"));
    EXPECT_TRUE(config.base_url.ends_with("/api/v1"));
    EXPECT_EQ(config.platform, "windows");
    EXPECT_EQ(config.os_version, "");
    EXPECT_EQ(config.app_version, "0.10.3100");
    EXPECT_EQ(config.app_channel, "hm");
    EXPECT_EQ(config.device_name, "Vokta Desktop");
    EXPECT_EQ(config.dist_area, 0);
    EXPECT_EQ(user_agent(config), "Vokta/0.10.3100");
    EXPECT_EQ(checked_base_url(config.base_url), config.base_url);
}

TEST(CheckedBaseUrl, ARefusalSaysWhyWithoutQuotingTheUrl) {
    log::testing::CapturedLog log;
    EXPECT_EQ(checked_base_url("http://user:hunter2@cloud.example.test/api"), kDefaultBaseUrl);
    const auto warning = log.find("api base url refused; using the default");
    ASSERT_TRUE(warning) << log::testing::describe(log.events());
    EXPECT_EQ(warning->level, log::Level::Warn);
    EXPECT_EQ(warning->field("reason"), "plain http is accepted only for a loopback host");
    EXPECT_EQ(log::testing::describe(log.events()).find("hunter2"), std::string::npos);

    log.clear();
    EXPECT_EQ(checked_base_url("http://localhost:1234"), "http://localhost:1234");
    EXPECT_TRUE(log.events().empty());
}

}  // namespace
}  // namespace vokta::core::api
