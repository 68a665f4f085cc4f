// Bulk transfers are held to the stall limit, never to the whole-request limit of API calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/api/cloud_test_support.hpp"
#include "core/api/request.hpp"

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vokta::core::api {
namespace {

using namespace std::chrono_literals;
using testing::kLanguage;
using vokta::testing::CloudAnswer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

AgentSettings settings(std::chrono::milliseconds request_timeout, std::chrono::milliseconds stall_limit) {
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
    const auto api = client::send_request(*client, "GET", "/profiles", {}, AuthMode::None, nullptr, false, kLanguage);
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
        service.script("GET", "/storage/stuck", {.body = std::string(1000, 'y'), .stall = c.stall});
        const auto file = client::download_bytes(*client, service.origin() + "/storage/stuck", 4096);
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

// Records what a streamed download hands over, and can stop it after a number of bytes.
struct Recorder final : transport::BodyReceiver {
    bool head(long status, const std::optional<std::string>& content_length) override {
        heads.push_back(std::to_string(status) + " " + content_length.value_or("-"));
        return status < 400;
    }
    bool piece(std::string_view bytes) override {
        body.append(bytes);
        return body.size() < stop_after;
    }
    std::vector<std::string> heads;
    std::string body;
    std::size_t stop_after = std::numeric_limits<std::size_t>::max();
};

TEST_F(BulkTransfer, AStreamedDownloadHandsOverOnlyTheFinalAnswer) {
    auto client = make_client();
    service.script("GET", "/storage/moved",
                   {.status = 302,
                    .headers = {{"Location", service.origin() + "/storage/real"}},
                    .body = "the redirect's own page"});
    service.script("GET", "/storage/real", {.body = std::string(3000, 'r')});
    Recorder followed;
    const auto done = client::download_streamed(*client, service.origin() + "/storage/moved", followed);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->status, 200);
    EXPECT_FALSE(done->stopped);
    EXPECT_THAT(followed.heads, ElementsAre("200 3000"));
    EXPECT_EQ(followed.body, std::string(3000, 'r'));

    // A refused head, and a receiver that has had enough, end the transfer without a read error.
    service.script("GET", "/storage/gone", {.status = 404, .body = "no such file"});
    Recorder refused;
    const auto gone = client::download_streamed(*client, service.origin() + "/storage/gone", refused);
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->stopped);
    EXPECT_EQ(gone->read_error, std::nullopt);
    EXPECT_THAT(refused.heads, ElementsAre("404 12"));
    EXPECT_TRUE(refused.body.empty());

    service.script("GET", "/storage/long", {.body = std::string(100'000, 'l')});
    Recorder sated;
    sated.stop_after = 1;
    const auto cut = client::download_streamed(*client, service.origin() + "/storage/long", sated);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->stopped);
    EXPECT_LT(sated.body.size(), 100'000u);

    Recorder unused;
    const auto plain = client::download_streamed(*client, "http://cdn.example.test/f", unused);
    ASSERT_FALSE(plain);
    EXPECT_THAT(plain.error(), HasSubstr("refused"));
}

}  // namespace
}  // namespace vokta::core::api
