// Bulk transfers are held to the stall limit, never to the whole-request limit of API calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/api/cloud_test_support.hpp"
#include "core/api/request.hpp"

namespace vokta::core::api {
namespace {

using namespace std::chrono_literals;
using testing::kLanguage;
using vokta::testing::CloudAnswer;
using ::testing::HasSubstr;

AgentSettings settings(std::chrono::milliseconds request_timeout,
                       std::chrono::milliseconds stall_limit) {
    AgentSettings out = agent_settings(ApiConfig::defaults());
    out.connect_timeout = 5s;
    out.request_timeout = request_timeout;
    out.stall_limit = stall_limit;
    return out;
}

class BulkTransfer : public testing::CloudTest {};

TEST_F(BulkTransfer, ASlowButSteadyDownloadOutlivesTheRequestLimit) {
    // Ten pieces 100 ms apart take longer than the whole-request limit of 250 ms.
    const std::string body(1000, 'x');
    const CloudAnswer slow{.body = body, .trickle_bytes = 100, .trickle_every = 100ms};
    auto client = make_client(settings(250ms, 10s));
    service.script("GET", "/storage/slow", slow);
    const auto file = client::download_bytes(*client, service.origin() + "/storage/slow", 4096);
    ASSERT_TRUE(file) << file.error().message.value_or("");
    EXPECT_EQ(file->bytes, body);

    // The same line under an API call runs into the whole-request limit.
    service.script("GET", "/profiles", slow);
    const auto api = client::send_request(*client, "GET", "/profiles", {}, AuthMode::None,
                                          nullptr, false, kLanguage);
    ASSERT_FALSE(api);
    EXPECT_EQ(api.error().code, "invalid_response");
}

TEST_F(BulkTransfer, ATransferThatStopsMovingFailsAfterTheStallLimit) {
    struct Case {
        const char* name;
        CloudAnswer::Stall stall;
    };
    auto client = make_client(settings(60s, 300ms));
    for (const Case& c : {Case{"before the head", CloudAnswer::Stall::before_head},
                          Case{"inside the body", CloudAnswer::Stall::after_head}}) {
        service.script("GET", "/storage/stuck",
                       {.body = std::string(1000, 'y'), .stall = c.stall});
        const auto file =
            client::download_bytes(*client, service.origin() + "/storage/stuck", 4096);
        ASSERT_FALSE(file) << c.name;
        EXPECT_EQ(file.error().code, "basemap_download_failed") << c.name;
        EXPECT_THAT(file.error().message.value_or(""), HasSubstr("stalled")) << c.name;
    }
}

TEST_F(BulkTransfer, ADownloadOverItsCapFails) {
    auto client = make_client();
    service.script("GET", "/storage/big", {.body = std::string(2000, 'z')});
    const auto file = client::download_bytes(*client, service.origin() + "/storage/big", 1999);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().code, "basemap_download_failed");
    EXPECT_THAT(file.error().message.value_or(""), HasSubstr("1999"));

    service.script("GET", "/storage/big", {.body = std::string(2000, 'z')});
    EXPECT_TRUE(client::download_bytes(*client, service.origin() + "/storage/big", 2000));
}

}  // namespace
}  // namespace vokta::core::api
