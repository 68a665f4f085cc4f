#include "core/api/client_info.hpp"

#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "core/api/client.hpp"

namespace vokta::core::api {
namespace {

constexpr std::string_view kInstallId = "0f8fad5b-d9cb-469f-a165-70867728950e";

ClientInfoHeader header_of(const ApiConfig& config, std::string language) {
    return ClientInfoHeader::make(std::string(kInstallId), config.platform, config.os_version, config.app_version,
                                  config.app_channel, config.device_name, std::move(language), config.dist_area);
}

TEST(ClientInfoHeader, HasTheExpectedSizesWithTheDefaults) {
    struct Case {
        std::int32_t dist_area;
        std::size_t json_bytes;
        std::size_t value_chars;
    };
    for (const Case c : {Case{0, 222, 296}, Case{12, 223, 298}}) {
        ApiConfig config = ApiConfig::defaults();
        config.app_version = "0.10.3100";
        config.dist_area = c.dist_area;
        const auto header = header_of(config, "en-US");
        EXPECT_EQ(client_info::header_json(header).size(), c.json_bytes) << c.dist_area;
        const std::string value = client_info::header_value(header);
        EXPECT_EQ(value.size(), c.value_chars) << c.dist_area;
        EXPECT_EQ(value.find_first_of("+/="), std::string::npos) << value;
    }
}

TEST(ClientInfoHeader, WritesSnakeCaseKeysInOrderAndEscapesText) {
    ApiConfig config = ApiConfig::defaults();
    config.app_version = "1.0";
    config.dist_area = -5;
    config.device_name = "Desk \"A\"";
    const std::string json = client_info::header_json(header_of(config, ""));
    EXPECT_EQ(json, std::string(R"({"install_id":")") + std::string(kInstallId) +
                        R"(","client_type":"desktop","platform":"windows","os_version":"",)"
                        R"("app_version":"1.0","app_channel":"hm","device_name":"Desk \"A\"",)"
                        R"("language":"","dist_area":-5})");
    const auto decoded = common::base64url_decode(client_info::header_value(header_of(config, "")));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), json);
}

TEST(ClientInfo, BodyFormCarriesModelAndNoDistributionArea) {
    ApiClientState state;
    state.install_id = std::string(kInstallId);
    state.config.app_version = "1.0";
    state.config.dist_area = 7;
    EXPECT_EQ(client::client_info(state, "zh-CN").to_json(),
              std::string(R"({"installId":")") + std::string(kInstallId) +
                  R"(","clientType":"desktop","platform":"windows","osVersion":"",)"
                  R"("appVersion":"1.0","appChannel":"hm","deviceName":"Vokta Desktop",)"
                  R"("model":"Vokta Desktop","language":"zh-CN"})");
}

}  // namespace
}  // namespace vokta::core::api
