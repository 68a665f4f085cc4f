// Presigned uploads against the storage side of the cloud service double.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/api/cloud_test_support.hpp"
#include "core/api/presigned_upload.hpp"

namespace vokta::core::api {
namespace {

using vokta::testing::CloudAnswer;
using ::testing::ElementsAre;

class PresignedUpload : public testing::CloudTest {};

TEST_F(PresignedUpload, SendsOnlyTheGivenHeadersAndTheBodyInOnePiece) {
    auto client = make_client();
    service.script("PUT", "/storage/u1", {.status = 200, .body = "ignored"});
    const client::UploadHeaders headers{{"x-meta", "1"}, {"Content-Type", "image/jpeg"}};
    const std::string body(70'000, '\x7f');
    ASSERT_TRUE(client::presigned_upload(*client, "PUT", service.origin() + "/storage/u1?sig=a", headers, body));
    const auto seen = service.requests_to("/storage/u1");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "PUT");
    EXPECT_EQ(seen[0].target, "/storage/u1?sig=a");
    EXPECT_THAT(seen[0].api_header_names(), ElementsAre("Accept", "x-meta", "Content-Type"));
    EXPECT_EQ(seen[0].header("Accept"), "*/*");
    EXPECT_EQ(seen[0].header("Content-Length"), "70000");
    EXPECT_EQ(seen[0].body, body);
}

TEST_F(PresignedUpload, RefusalsAndTransportFailuresAreUploadFailures) {
    struct Case {
        const char* name;
        CloudAnswer answer;
        std::string url_path;
        std::optional<std::uint16_t> status;
        std::optional<std::string> message;
    };
    const std::string cut = std::string(200, 'a') + "\u2026";
    const Case cases[] = {
        {"long refusal", CloudAnswer{.status = 403, .body = std::string(500, 'a')}, "/storage/r", 403, cut},
        {"empty refusal", CloudAnswer{.status = 404}, "/storage/r", 404, ""},
    };
    auto client = make_client();
    for (const Case& c : cases) {
        service.script("PUT", c.url_path, c.answer);
        const auto result = client::presigned_upload(*client, "PUT", service.origin() + c.url_path, {}, "x");
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().code, "basemap_upload_failed") << c.name;
        EXPECT_EQ(result.error().status, c.status) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
    }
    for (const std::string& url :
         {std::string("http://storage.example.test/u"), unreachable_base_url() + "/u", std::string("not a url")}) {
        const auto result = client::presigned_upload(*client, "PUT", url, {}, "x");
        ASSERT_FALSE(result) << url;
        EXPECT_EQ(result.error().code, "basemap_upload_failed") << url;
        EXPECT_FALSE(result.error().status) << url;
        EXPECT_TRUE(result.error().message) << url;
    }
}

TEST_F(PresignedUpload, AStorageThatStopsAnsweringFailsAfterTheStallLimit) {
    AgentSettings settings = agent_settings(ApiConfig::defaults());
    settings.request_timeout = std::chrono::minutes(1);
    settings.stall_limit = std::chrono::milliseconds(300);
    auto client = make_client(settings);
    service.script("PUT", "/storage/stuck", {.stall = CloudAnswer::Stall::before_head});
    const auto result = client::presigned_upload(*client, "PUT", service.origin() + "/storage/stuck",
                                                 {{"Content-Type", "image/jpeg"}}, std::string(100'000, 'b'));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "basemap_upload_failed");
    EXPECT_FALSE(result.error().status);
    EXPECT_THAT(result.error().message.value_or(""), ::testing::HasSubstr("stalled"));
    EXPECT_EQ(service.requests_to("/storage/stuck").at(0).body.size(), 100'000u);
}

}  // namespace
}  // namespace vokta::core::api
