#pragma once
// Test support: a client talking to the cloud service double through the real agent, with the
// OS credential store replaced by an in-memory one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/api/client.hpp"
#include "core/api/test_support.hpp"
#include "testing/cloud_service/cloud_service.hpp"

namespace vokta::core::api::testing {

inline constexpr std::string_view kLanguage = "en-US";

class CloudTest : public ::testing::Test {
protected:
    // Every request the service received passed its checks.
    void TearDown() override { EXPECT_THAT(service.violations(), ::testing::IsEmpty()); }

    std::shared_ptr<ApiClient> make_client(std::optional<AgentSettings> agent = std::nullopt,
                                           std::optional<std::string> base_url = std::nullopt) {
        ApiConfig config = ApiConfig::defaults();
        config.base_url = base_url.value_or(service.base_url());
        return ApiClient::create(std::move(config), keyring.store(), platform::system_random(), std::move(agent));
    }

    // A base URL where nothing answers: the port of a service that has stopped.
    static std::string unreachable_base_url() { return vokta::testing::CloudService().base_url(); }

    static Secret secret(std::string token, std::string signing_secret,
                         std::optional<std::string> sub_id = std::nullopt) {
        return Secret{std::move(token), std::move(signing_secret), std::move(sub_id), "2027-01-01T00:00:00Z"};
    }

    vokta::testing::CloudService service;
    FakeKeyring keyring;
};

}  // namespace vokta::core::api::testing
