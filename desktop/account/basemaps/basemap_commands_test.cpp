// The base-map commands through the dispatcher, against the cloud service double.
#include "desktop/account/basemaps/basemap_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/base64.hpp"
#include "core/api/session.hpp"
#include "core/basemaps/test_images.hpp"
#include "desktop/account/basemaps/sample_images_test_support.hpp"
#include "desktop/account/session/cloud_command_test_support.hpp"
#include "desktop/base/commands/local_data_dir.hpp"
#include "testing/cloud_service/cloud_service_basemaps.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::basemaps {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using vokta::testing::CloudAnswer;
namespace images = core::basemaps::testing;

const vokta::testing::HeaderList kJson{{"Content-Type", "application/json"}};

class BaseMapCommands : public session::testing::CloudCommandTest {
protected:
    void SetUp() override {
        service.add_user_session("u-token", "u-secret", "ann");
        keyring.preload(core::api::session::kUserKey, core::api::stored_form(secret("u-token", "u-secret", "s-1")));
        app.state().manage(local_data);
    }

    session::testing::Answer call(std::string name, std::string_view payload) {
        return CloudCommandTest::call(basemap_command_entries(), std::move(name), payload);
    }

    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& request : service.requests()) out.push_back(request.method + " " + request.target);
        return out;
    }

    std::filesystem::path cache() const { return scratch.path() / "basemaps"; }

    static std::string upload_payload(std::string_view bytes, std::string_view filename, std::string_view source) {
        json::Value args = json::Value::object();
        args["dataBase64"] = common::base64_encode(bytes);
        args["filename"] = std::string(filename);
        args["source"] = std::string(source);
        args["language"] = "en-US";
        json::Value payload = json::Value::object();
        payload["args"] = std::move(args);
        return json::to_string(payload);
    }

    vokta::testing::ScratchFolder scratch;
    std::shared_ptr<commands::LocalDataDir> local_data = std::make_shared<commands::LocalDataDir>(
        commands::LocalDataDir{scratch.path()});
};

TEST_F(BaseMapCommands, AnUploadTextThatIsNotStrictBase64IsRefusedBeforeAnyRequest) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"data:image/png;base64,iVBORw0KGgo=", "Invalid symbol 58, offset 4."},
        {"iVBO\nRw0K", "Invalid symbol 10, offset 4."},
        {"iVBO-w0K", "Invalid symbol 45, offset 4."},
        {"iVBORw", "Invalid padding"},
    };
    for (const Case& c : cases) {
        json::Value payload = json::Value::object();
        payload["args"] = json::Value::object();
        payload["args"]["dataBase64"] = c.text;
        payload["args"]["filename"] = "shot.png";
        payload["args"]["source"] = "desktop_file";
        payload["args"]["language"] = "en-US";
        const auto answer = call("basemap_upload", json::to_string(payload));
        EXPECT_FALSE(answer.first) << c.text;
        const auto error = answer_json(answer);
        EXPECT_EQ(error.value("code", ""), "basemap_unreadable_image") << c.text;
        EXPECT_EQ(error.value("developerMessage", ""), c.message) << c.text;
    }
    EXPECT_TRUE(service.requests().empty());

    // The empty text is zero bytes, which the preparation refuses.
    const auto empty = call("basemap_upload", upload_payload("", "shot.png", "desktop_file"));
    EXPECT_EQ(answer_json(empty).value("code", ""), "basemap_empty_file");
}

TEST_F(BaseMapCommands, ListsSendTheirQueryAndJoinEveryPage) {
    struct Case {
        const char* args;
        const char* query;
    };
    const Case cases[] = {
        {R"({"language":"en-US","source":null})", "pageSize=100&page=1"},
        {R"({"language":"en-US","inbox":true,"source":"guide_generated"})",
         "pageSize=100&page=1&inbox=true&source=guide_generated"},
        {R"({"language":"en-US","source":""})", "pageSize=100&page=1&source="},
    };
    for (const Case& c : cases) {
        const std::size_t before = service.requests().size();
        const auto answer = call("basemaps_list", std::string(R"({"args":)") + c.args + "}");
        ASSERT_TRUE(answer.first) << answer.second;
        EXPECT_EQ(answer.second, "[]");
        ASSERT_EQ(service.requests().size(), before + 1);
        EXPECT_EQ(service.requests().back().target, std::string("/api/v1/basemaps?") + c.query);
    }
    for (const char* refused : {R"({"args":{"language":"en-US","inbox":null}})", R"({"args":{"inbox":true}})"}) {
        EXPECT_FALSE(call("basemaps_list", refused).first) << refused;
    }

    std::vector<std::string> records;
    records.push_back(R"({"id":"only-id"})");
    for (int n = 1; n < 250; ++n) records.push_back(R"({"id":"bm-)" + std::to_string(n) + R"("})");
    service.basemaps().set_records(records);
    const std::size_t before = service.requests().size();
    const auto all = call("basemaps_list", R"({"args":{"language":"en-US"}})");
    ASSERT_TRUE(all.first) << all.second;
    const auto list = answer_json(all);
    ASSERT_EQ(list.size(), 250u);
    EXPECT_EQ(list[249]["id"], "bm-249");
    EXPECT_EQ(service.requests().size() - before, 3u);
    // A record holding only its id reaches the web app with every key.
    EXPECT_THAT(all.second,
                ::testing::StartsWith(
                    R"([{"id":"only-id","source":"","originalFilename":"","contentType":"","sizeBytes":0,"width":0,)"
                    R"("height":0,"sha256":"","status":"","thumbnailStatus":"","thumbnailUrl":null,"createdAt":null,)"
                    R"("updatedAt":null},)"));
}

TEST_F(BaseMapCommands, AnUploadOpensASessionPutsTheBytesAndCompletes) {
    const std::string png = images::png_file(4, 4, images::solid(4, 4, {0, 128, 255, 255}));
    const auto answer = call("basemap_upload", upload_payload(png, "C:\\shots\\level 3.png", "camera"));
    ASSERT_TRUE(answer.first) << answer.second;
    const auto detail = answer_json(answer);
    EXPECT_EQ(detail.value("contentType", ""), "image/jpeg");
    EXPECT_TRUE(detail.contains("downloadUrl"));

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/basemaps/upload-sessions");
    const auto opened = json::parse(requests[0].body);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->value("originalFilename", ""), "level 3.jpg");
    EXPECT_EQ(opened->value("source", ""), "desktop_file");
    // The presigned target gets no API header: no session, signature or client description.
    EXPECT_THAT(requests[1].api_header_names(), ElementsAre("Accept", "x-amz-meta-owner", "Content-Type"));
    EXPECT_THAT(requests[2].path, HasSubstr("/complete"));
    EXPECT_TRUE(service.basemaps().uploads().at(0).completed);
}

TEST_F(BaseMapCommands, AGuideWebpOverTheLimitIsRefusedButTheSamePictureAsAFileIsReencoded) {
    // libwebp reads the RIFF container and ignores what follows it, so padding sets the size.
    const std::string webp = images::webp_file(16, 16, images::solid(16, 16, {200, 10, 10, 255}));
    const std::string large = webp + std::string(9'000'000 - webp.size(), '\0');
    const auto guide = call("basemap_upload", upload_payload(large, "guide.webp", "guide_generated"));
    EXPECT_FALSE(guide.first);
    EXPECT_EQ(answer_json(guide).value("code", ""), "basemap_too_large");
    EXPECT_TRUE(service.requests().empty());

    const auto file = call("basemap_upload", upload_payload(large, "guide.webp", "desktop_file"));
    ASSERT_TRUE(file.first) << file.second;
    EXPECT_EQ(service.basemaps().uploads().at(0).content_type, "image/jpeg");
}

TEST_F(BaseMapCommands, ADeleteClearsTheCachedImagesOnlyWhenTheCloudDeleted) {
    struct Case {
        const char* name;
        CloudAnswer answer;
        bool ok;
        bool cleared;
    };
    const Case cases[] = {
        {"kept", {.headers = kJson, .body = R"({"deleted":false,"referenceCount":2})"}, true, false},
        {"in use",
         {.status = 409,
          .headers = kJson,
          .body = R"({"code":"basemap_in_use","message":"used","details":{"referenceCount":2}})"},
         false,
         false},
        {"deleted", {.headers = kJson, .body = R"({"deleted":true})"}, true, true},
        {"deleted again, nothing cached", {.headers = kJson, .body = R"({"deleted":true})"}, true, true},
    };
    vokta::testing::write_file(cache() / "bm-1-thumbnail.jpg", samples::kJpeg);
    vokta::testing::write_file(cache() / "bm-1-original.png", samples::kPng);
    for (const Case& c : cases) {
        service.script("DELETE", "/basemaps/bm-1", c.answer);
        const auto answer = call("basemap_delete", R"({"args":{"baseMapId":"bm-1","language":"en-US"}})");
        EXPECT_EQ(answer.first, c.ok) << c.name << ": " << answer.second;
        EXPECT_EQ(std::filesystem::exists(cache() / "bm-1-thumbnail.jpg"), !c.cleared) << c.name;
        EXPECT_EQ(std::filesystem::exists(cache() / "bm-1-original.png"), !c.cleared) << c.name;
        if (c.ok) {
            EXPECT_EQ(answer_json(answer).value("deleted", !c.cleared), c.cleared) << c.name;
        }
    }
    const auto confirmed = call("basemap_delete", R"({"args":{"baseMapId":"a/b","confirm":true,"language":"en-US"}})");
    EXPECT_TRUE(confirmed.first) << confirmed.second;
    EXPECT_EQ(service.requests().back().target, "/api/v1/basemaps/a%2Fb?confirm=true");
    EXPECT_FALSE(call("basemap_delete", R"({"args":{"baseMapId":"x","confirm":"true","language":"en"}})").first);
}

TEST_F(BaseMapCommands, WithoutALocalDataFolderTheCacheCommandsSendNothing) {
    local_data->folder = std::unexpected(std::string("no local application data folder"));
    for (const auto& [name, payload] :
         {std::pair{"basemap_delete", R"({"args":{"baseMapId":"bm-1","language":"en-US"}})"},
          std::pair{"basemap_cached_image",
                    R"({"args":{"baseMapId":"bm-1","variant":"original","language":"en-US"}})"}}) {
        const auto answer = call(name, payload);
        EXPECT_FALSE(answer.first) << name;
        EXPECT_EQ(answer_json(answer).value("code", ""), "basemap_cache_failed") << name;
        EXPECT_EQ(answer_json(answer).value("developerMessage", ""), "no local application data folder") << name;
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(BaseMapCommands, LinksAndCachedImagesAreWrittenInTheWebAppsForm) {
    service.script("POST", "/basemaps/bm-2/thumbnail-url",
                   {.headers = kJson, .body = R"({"baseMapId":"bm-2","expiresInSeconds":60,"extra":1})"});
    const auto bare = call("basemap_thumbnail_url", R"({"args":{"baseMapId":"bm-2","language":"en-US"}})");
    ASSERT_TRUE(bare.first) << bare.second;
    EXPECT_EQ(bare.second, R"({"baseMapId":"bm-2","url":null,"expiresInSeconds":60})");
    service.script("POST", "/basemaps/bm-2/download-url",
                   {.headers = kJson,
                    .body = R"({"url":")" + service.origin() +
                            R"(/files/bm-2","baseMapId":"bm-2",)"
                            R"("expiresInSeconds":60,"thumbnailStatus":"failed","thumbnailError":"too small"})"});
    service.script("GET", "/files/bm-2", {.body = samples::kPng});
    const auto full = call("basemap_download_url", R"({"args":{"baseMapId":"bm-2","language":"en-US"}})");
    ASSERT_TRUE(full.first) << full.second;
    EXPECT_EQ(full.second, R"({"baseMapId":"bm-2","url":")" + service.origin() +
                               R"(/files/bm-2","expiresInSeconds":60,"thumbnailStatus":"failed",)"
                               R"("thumbnailError":"too small"})");

    service.script("POST", "/basemaps/bm-2/download-url",
                   {.headers = kJson, .body = R"({"url":")" + service.origin() + R"(/files/bm-2"})"});
    service.script("GET", "/files/bm-2", {.body = samples::kPng});
    const std::string args = R"({"args":{"baseMapId":"bm-2","variant":{"original":null},"language":"en-US"}})";
    const auto first = call("basemap_cached_image", args);
    ASSERT_TRUE(first.first) << first.second;
    EXPECT_EQ(first.second, R"({"baseMapId":"bm-2","dataUrl":"data:image/png;base64,)" +
                                common::base64_encode(samples::kPng) + R"(","mimeType":"image/png","cacheHit":false})");
    const std::size_t requests = service.requests().size();
    const auto second = call("basemap_cached_image", args);
    EXPECT_THAT(second.second, HasSubstr(R"("cacheHit":true)"));
    EXPECT_EQ(service.requests().size(), requests);
    for (const char* refused : {R"({"args":{"baseMapId":"bm-2","variant":"preview","language":"en-US"}})",
                                R"({"args":{"baseMapId":"bm-2","variant":"original","force":null,"language":"en-US"}})",
                                R"({"args":{"baseMapId":"bm-2","variant":"original"}})"}) {
        const auto answer = call("basemap_cached_image", refused);
        EXPECT_FALSE(answer.first) << refused;
        EXPECT_THAT(answer.second, HasSubstr("args")) << refused;
    }
}

}  // namespace
}  // namespace vokta::basemaps
