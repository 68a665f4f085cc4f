// The base-map calls against the cloud service double and its storage endpoint.
#include "core/basemaps/endpoints.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/log/testing.hpp"
#include "core/api/cloud_test_support.hpp"
#include "core/api/request.hpp"
#include "core/api/signing.hpp"
#include "core/basemaps/test_images.hpp"
#include "testing/cloud_service/cloud_service_basemaps.hpp"

namespace vokta::core::basemaps {
namespace {

using api::testing::kLanguage;
using vokta::testing::CloudAnswer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class BaseMapCalls : public api::testing::CloudTest {
protected:
    void SetUp() override {
        service.add_user_session("u-token", "u-secret", "ann");
        client = make_client();
        client->with_state([&](api::ApiClientState& state) { state.user = secret("u-token", "u-secret", "s-1"); });
    }

    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& request : service.requests()) out.push_back(request.method + " " + request.target);
        return out;
    }

    // A session whose descriptor names only its address, its storage and its completion.
    void script_bare_upload(const std::string& session_id, std::string completion) {
        const vokta::testing::HeaderList json{{"Content-Type", "application/json"}};
        service.script("POST", "/basemaps/upload-sessions",
                       {.headers = json,
                        .body = R"({"uploadSessionId":")" + session_id + R"(","upload":{"url":")" + service.origin() +
                                R"(/bucket/k"}})"});
        service.script("PUT", "/bucket/k", {.status = 200});
        service.script("POST", "/basemaps/upload-sessions/" + session_id + "/complete",
                       {.headers = json, .body = std::move(completion)});
    }

    std::shared_ptr<api::ApiClient> client;
};

std::string record(int n) { return R"({"id":"bm-)" + std::to_string(n) + R"(","width":4})"; }

TEST_F(BaseMapCalls, ListsEveryPageWithItsQuery) {
    std::vector<std::string> records;
    for (int n = 0; n < 150; ++n) records.push_back(record(n));
    service.basemaps().set_records(records);
    const auto all = list_basemaps(*client, kLanguage, true, "mobile qr");
    ASSERT_TRUE(all) << all.error().code;
    ASSERT_EQ(all->size(), 150u);
    EXPECT_EQ(all->back().id, "bm-149");
    EXPECT_EQ(all->back().width, 4u);
    EXPECT_EQ(all->back().thumbnail_url, std::nullopt);
    EXPECT_THAT(targets(), ElementsAre("GET /api/v1/basemaps?pageSize=100&page=1&inbox=true&source=mobile%20qr",
                                       "GET /api/v1/basemaps?pageSize=100&page=2&inbox=true&source=mobile%20qr"));
}

TEST_F(BaseMapCalls, AListEndsOnlyWhereNextIsAbsentOrNull) {
    struct Case {
        const char* name;
        std::vector<CloudAnswer> pages;
        std::optional<std::string> code;  // none: the list
        std::size_t requests;
    };
    const auto page = [](std::string body) {
        return CloudAnswer{.headers = {{"Content-Type", "application/json"}}, .body = std::move(body)};
    };
    const Case cases[] = {
        {"next absent", {page(R"({"results":[{"id":"a"}]})")}, std::nullopt, 1},
        {"next null", {page(R"({"results":[{"id":"a"}],"next":null})")}, std::nullopt, 1},
        {"next empty", {page(R"({"results":[{"id":"a"}],"next":""})"), page(R"({"results":[]})")}, std::nullopt, 2},
        {"page 2 fails",
         {page(R"({"results":[{"id":"a"}],"next":"2"})"), CloudAnswer{.status = 500}},
         "server_error",
         2},
        {"no id", {page(R"({"results":[{"width":1}]})")}, "invalid_response", 1},
        {"null width", {page(R"({"results":[{"id":"a","width":null}]})")}, "invalid_response", 1},
        {"id twice", {page(R"({"results":[{"id":"a","id":"b"}]})")}, "invalid_response", 1},
    };
    for (const Case& c : cases) {
        const std::size_t before = service.requests().size();
        for (const CloudAnswer& answer : c.pages) service.script("GET", "/basemaps", answer);
        const auto list = list_basemaps(*client, kLanguage, false, std::nullopt);
        EXPECT_EQ(service.requests().size() - before, c.requests) << c.name;
        if (c.code) {
            ASSERT_FALSE(list) << c.name;
            EXPECT_EQ(list.error().code, *c.code) << c.name;
        } else {
            ASSERT_TRUE(list) << c.name;
            EXPECT_EQ(list->front().id, "a") << c.name;
        }
    }
    EXPECT_EQ(service.requests().front().target, "/api/v1/basemaps?pageSize=100&page=1");
}

TEST_F(BaseMapCalls, DeletesAndHandsOutAddresses) {
    const auto kept = delete_basemap(*client, kLanguage, "bm/1", false);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->deleted);
    EXPECT_EQ(kept->reference_count, 2u);
    const auto gone = delete_basemap(*client, kLanguage, "bm-1", true);
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->deleted);

    const auto image = basemap_download_url(*client, kLanguage, "bm 7");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->base_map_id, "bm%207");
    EXPECT_EQ(image->expires_in_seconds, 300u);
    ASSERT_TRUE(basemap_thumbnail_url(*client, kLanguage, "bm-7"));
    EXPECT_THAT(targets(),
                ElementsAre("DELETE /api/v1/basemaps/bm%2F1", "DELETE /api/v1/basemaps/bm-1?confirm=true",
                            "POST /api/v1/basemaps/bm%207/download-url", "POST /api/v1/basemaps/bm-7/thumbnail-url"));
    const auto requests = service.requests();
    EXPECT_FALSE(requests[0].is_signed());
    EXPECT_TRUE(requests[2].is_signed());
    EXPECT_TRUE(requests[3].is_signed());
    EXPECT_FALSE(requests[2].header("Content-Type"));

    service.script("POST", "/basemaps/x/download-url", {.body = "{}"});
    const auto empty = basemap_download_url(*client, kLanguage, "x");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->url, "");
    EXPECT_EQ(empty->expires_in_seconds, 0u);
    EXPECT_EQ(empty->base_map_id, std::nullopt);
    EXPECT_EQ(empty->thumbnail_error, std::nullopt);
    // A null address is no address, as an absent one.
    service.script("POST", "/basemaps/x/download-url", {.body = R"({"url":null,"baseMapId":"x"})"});
    const auto null_url = basemap_download_url(*client, kLanguage, "x");
    ASSERT_TRUE(null_url) << null_url.error().code;
    EXPECT_EQ(null_url->url, "");
    EXPECT_EQ(null_url->base_map_id, "x");
    service.script("DELETE", "/basemaps/x", {.body = "{}"});
    const auto nothing = delete_basemap(*client, kLanguage, "x", false);
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->deleted);
    EXPECT_EQ(nothing->reference_count, 0u);
}

TEST_F(BaseMapCalls, AnIdOfDotsStaysInItsPathSegment) {
    for (const std::string id : {".", ".."}) {
        service.script("DELETE", "/basemaps/" + id, {.body = "{}"});
        (void)delete_basemap(*client, kLanguage, id, false);
        (void)basemap_download_url(*client, kLanguage, id);
        (void)basemap_thumbnail_url(*client, kLanguage, id);
    }
    EXPECT_THAT(targets(),
                ElementsAre("DELETE /api/v1/basemaps/%2E", "POST /api/v1/basemaps/%2E/download-url",
                            "POST /api/v1/basemaps/%2E/thumbnail-url", "DELETE /api/v1/basemaps/%2E%2E",
                            "POST /api/v1/basemaps/%2E%2E/download-url", "POST /api/v1/basemaps/%2E%2E/thumbnail-url"));
    // The signed path is the one sent.
    for (const auto& request : service.requests()) {
        EXPECT_EQ(request.is_signed(), request.method == "POST") << request.target;
    }
}

TEST_F(BaseMapCalls, UploadsThroughSessionStorageAndCompletion) {
    const std::string png = testing::png_file(8, 8, testing::solid(8, 8, {0, 0, 255, 255}));
    const auto detail = upload_basemap(*client, kLanguage, png, "  C:\\maps\\My Map.final.png", "desktop_drag");
    ASSERT_TRUE(detail) << detail.error().code << " " << detail.error().message.value_or("");
    EXPECT_EQ(detail->content_type, "image/jpeg");
    ASSERT_TRUE(detail->download_url);

    const auto uploads = service.basemaps().uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(uploads[0].completed);
    EXPECT_EQ(uploads[0].put_content_type, "image/jpeg");
    EXPECT_EQ(detail->size_bytes, uploads[0].stored_bytes.size());
    EXPECT_THAT(targets(),
                ElementsAre("POST /api/v1/basemaps/upload-sessions", "PUT /storage/uploads/0?X-Signature=abc",
                            "POST /api/v1/basemaps/upload-sessions/session%200/complete"));
    const auto requests = service.requests();
    const std::string digest = api::signing::sha256_hex(uploads[0].stored_bytes);
    EXPECT_EQ(requests[0].body, R"({"source":"desktop_drag","originalFilename":"My Map.final.jpg",)"
                                R"("contentType":"image/jpeg","sizeBytes":)" +
                                    std::to_string(uploads[0].stored_bytes.size()) +
                                    R"(,"width":8,"height":8,"sha256":")" + digest + R"("})");
    EXPECT_TRUE(requests[0].is_signed());
    EXPECT_THAT(requests[1].api_header_names(), ElementsAre("Accept", "x-amz-meta-owner", "Content-Type"));

    // The stored image comes back through its presigned address.
    const auto fetched = api::client::download_bytes(*client, *detail->download_url, 1 << 20);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->bytes, uploads[0].stored_bytes);
}

TEST_F(BaseMapCalls, AFailedUploadIsNeverCompleted) {
    const std::string png = testing::png_file(2, 2, testing::solid(2, 2, {0, 0, 0, 255}));
    service.script("PUT", "/storage/uploads/0", {.status = 403, .body = std::string(500, 'd')});
    const log::testing::CapturedLog captured;
    const auto refused = upload_basemap(*client, kLanguage, png, "m.png", "inbox");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "basemap_upload_failed");
    EXPECT_EQ(refused.error().status, 403);
    EXPECT_EQ(refused.error().message, std::string(200, 'd') + "\u2026");
    EXPECT_THAT(service.requests_to("/basemaps/upload-sessions/session%200/complete"), IsEmpty());
    EXPECT_FALSE(service.basemaps().uploads()[0].completed);
    const auto event = captured.find("base map presigned upload failed");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->level, log::Level::Warn);
    EXPECT_EQ(event->target, "vokta_core::api::basemaps");
    EXPECT_EQ(event->field("method"), "PUT");
    EXPECT_EQ(event->field("header_names"), "x-amz-meta-owner,Content-Type");
    EXPECT_EQ(event->field("status"), "403");
    EXPECT_EQ(event->field("code"), "basemap_upload_failed");

    // A descriptor without an address fails before any byte is sent.
    const std::size_t before = service.requests().size();
    service.script("POST", "/basemaps/upload-sessions",
                   {.headers = {{"Content-Type", "application/json"}},
                    .body = R"({"uploadSessionId":"s","upload":{"method":"PUT"}})"});
    const auto no_url = upload_basemap(*client, kLanguage, png, "m.png", "inbox");
    ASSERT_FALSE(no_url);
    EXPECT_EQ(no_url.error().code, "invalid_response");
    EXPECT_EQ(service.requests().size(), before + 1);

    // Preparation refuses: nothing is sent at all.
    const auto empty = upload_basemap(*client, kLanguage, "", "m.png", "inbox");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().code, "basemap_empty_file");
    EXPECT_EQ(service.requests().size(), before + 1);
}

TEST_F(BaseMapCalls, ADescriptorWithoutMethodOrHeadersPutsWithTheContentTypeAlone) {
    service.basemaps().set_descriptor_headers({});
    script_bare_upload("s1", R"({"id":"bm-9"})");
    const std::string png = testing::png_file(2, 2, testing::solid(2, 2, {0, 0, 0, 255}));
    const auto detail = upload_basemap(*client, kLanguage, png, "m.png", "mobile_app");
    ASSERT_TRUE(detail) << detail.error().code;
    EXPECT_EQ(detail->id, "bm-9");
    const auto put = service.requests_to("/bucket/k");
    ASSERT_EQ(put.size(), 1u);
    EXPECT_EQ(put[0].method, "PUT");
    EXPECT_THAT(put[0].api_header_names(), ElementsAre("Accept", "Content-Type"));

    // A completion answered with the detail's members as an array is not a detail.
    script_bare_upload("s2", R"(["bm-9"])");
    const auto array = upload_basemap(*client, kLanguage, png, "m.png", "mobile_app");
    ASSERT_FALSE(array);
    EXPECT_EQ(array.error().code, "invalid_response");
    EXPECT_THAT(array.error().message.value_or(""), ::testing::HasSubstr("struct BaseMapDetail"));
}

}  // namespace
}  // namespace vokta::core::basemaps
