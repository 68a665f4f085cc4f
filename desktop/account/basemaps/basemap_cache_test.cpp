// The base-map image cache against the cloud service double: what is fetched, stored and served.
#include "desktop/account/basemaps/basemap_cache.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include <chrono>
#include <thread>

#include "common/base64.hpp"
#include "core/api/cloud_test_support.hpp"
#include "platform/atomic_file.hpp"
#include "platform/child_process.hpp"
#include "testing/eventually.hpp"
#include "desktop/account/basemaps/sample_images_test_support.hpp"
#include "testing/scratch_folder.hpp"
#include "testing/tree_path.hpp"

namespace vokta::basemaps {
namespace {

using vokta::testing::CloudAnswer;

using samples::kJpeg;
using samples::kPng;
using samples::kWebp;

class BaseMapCache : public core::api::testing::CloudTest {
protected:
    void SetUp() override {
        service.add_user_session("u-token", "u-secret", "ann");
        client = make_client();
        client->with_state(
            [&](core::api::ApiClientState& state) { state.user = secret("u-token", "u-secret", "s-1"); });
    }

    // The cloud hands out an address for the id's variant and the storage serves `body` there.
    void offer(const std::string& id, std::string_view variant, CloudAnswer body) {
        const std::string path = "/files/" + id + "-" + std::string(variant);
        service.script("POST", "/basemaps/" + id + "/" + std::string(variant) + "-url",
                       {.headers = {{"Content-Type", "application/json"}},
                        .body = R"({"url":")" + service.origin() + path + R"(","expiresInSeconds":60})"});
        service.script("GET", path, std::move(body));
    }

    core::api::ApiResult<CachedImage> fetch(std::string id, CachedImageVariant variant, bool force = false) {
        return cached_basemap_image(*client, folder(),
                                    {.base_map_id = std::move(id),
                                     .variant = variant,
                                     .force = force,
                                     .language = std::string(core::api::testing::kLanguage)});
    }

    std::filesystem::path folder() const { return scratch.path() / "basemaps"; }

    std::shared_ptr<core::api::ApiClient> client;
    vokta::testing::ScratchFolder scratch;
};

std::string data_url(std::string_view mime, std::string_view bytes) {
    return "data:" + std::string(mime) + ";base64," + common::base64_encode(bytes);
}

TEST_F(BaseMapCache, AMissIsFetchedAndStoredAndTheNextCallIsServedFromDisk) {
    offer("bm-1", "thumbnail", {.headers = {{"Content-Type", "image/jpeg"}}, .body = kPng});
    const auto first = fetch("bm-1", Thumbnail{});
    ASSERT_TRUE(first) << first.error().code;
    EXPECT_FALSE(first->cache_hit);
    EXPECT_EQ(first->base_map_id, "bm-1");
    EXPECT_EQ(first->mime_type, "image/png");  // by its bytes, not the header
    EXPECT_EQ(first->data_url, data_url("image/png", kPng));
    EXPECT_EQ(platform::read_file(folder() / "bm-1-thumbnail.png").value_or(""), kPng);
    const std::size_t requests = service.requests().size();

    const auto second = fetch("bm-1", Thumbnail{});
    ASSERT_TRUE(second) << second.error().code;
    EXPECT_TRUE(second->cache_hit);
    EXPECT_EQ(second->data_url, first->data_url);
    EXPECT_EQ(service.requests().size(), requests);
    // The original is a file of its own.
    EXPECT_EQ(find_cached_basemap(folder(), "bm-1", Original{}), std::nullopt);
}

TEST_F(BaseMapCache, IdsThatKeepTheSameCharactersNeverShareAFile) {
    // A plain id is its own stem, so the files of ordinary ids keep their names.
    EXPECT_EQ(sanitize_basemap_id("bm-1_A9"), "bm-1_A9");
    const std::string ids[] = {"abc", "ab/c", "a.b.c", "abc/", "/../", "", "A-b_9.é", std::string(300, 'a')};
    std::set<std::string> stems;
    for (const std::string& id : ids) {
        const std::string stem = sanitize_basemap_id(id);
        EXPECT_LE(stem.size(), 200U) << id;
        EXPECT_EQ(stem.find_first_of("/\\."), std::string::npos) << stem;
        EXPECT_TRUE(stems.insert(stem).second) << id << " shares " << stem;
    }
    EXPECT_TRUE(sanitize_basemap_id("A-b_9.é").starts_with("A-b_9~"));
    vokta::testing::write_file(folder() / "abc-original.jpg", kJpeg);
    vokta::testing::write_file(folder() / "-thumbnail.webp", kWebp);
    EXPECT_EQ(find_cached_basemap(folder(), "abc", Original{}), folder() / "abc-original.jpg");
    EXPECT_EQ(find_cached_basemap(folder(), "ab/c", Original{}), std::nullopt);
    EXPECT_EQ(find_cached_basemap(folder(), "a.b.c", Original{}), std::nullopt);
    EXPECT_EQ(find_cached_basemap(folder(), "/../", Thumbnail{}), std::nullopt);
}

TEST_F(BaseMapCache, ACachedFileIsTypedByItsContentAlone) {
    vokta::testing::write_file(folder() / "bm-2-original.png", kJpeg);
    vokta::testing::write_file(folder() / "bm-3-original.jpg", "");
    const auto mislabelled = fetch("bm-2", Original{});
    ASSERT_TRUE(mislabelled);
    EXPECT_EQ(mislabelled->mime_type, "image/jpeg");
    EXPECT_TRUE(mislabelled->cache_hit);
    const auto empty = fetch("bm-3", Original{});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->data_url, "data:image/jpeg;base64,");
    EXPECT_TRUE(empty->cache_hit);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(BaseMapCache, ARefetchOfAnotherTypeReplacesTheOldFile) {
    vokta::testing::write_file(folder() / "bm-4-original.jpg", kJpeg);
    offer("bm-4", "download", {.body = kWebp});
    const auto fetched = fetch("bm-4", Original{}, true);
    ASSERT_TRUE(fetched) << fetched.error().code;
    EXPECT_EQ(fetched->mime_type, "image/webp");
    EXPECT_FALSE(std::filesystem::exists(folder() / "bm-4-original.jpg"));
    EXPECT_EQ(find_cached_basemap(folder(), "bm-4", Original{}), folder() / "bm-4-original.webp");
    // A body that matches no signature is labelled by the fallback, whatever its header says.
    offer("bm-4", "download", {.headers = {{"Content-Type", "image/gif"}}, .body = "GIF89a"});
    const auto gif = fetch("bm-4", Original{}, true);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->mime_type, "image/jpeg");
    EXPECT_EQ(find_cached_basemap(folder(), "bm-4", Original{}), folder() / "bm-4-original.jpg");
}

TEST_F(BaseMapCache, ForceNeverFallsBackToTheCachedFile) {
    vokta::testing::write_file(folder() / "bm-5-thumbnail.jpg", kJpeg);
    // No address: nothing to show, and the file stays.
    service.script("POST", "/basemaps/bm-5/thumbnail-url",
                   {.headers = {{"Content-Type", "application/json"}}, .body = R"({"expiresInSeconds":0})"});
    const auto none = fetch("bm-5", Thumbnail{}, true);
    ASSERT_TRUE(none) << none.error().code;
    EXPECT_EQ(none->data_url, std::nullopt);
    EXPECT_EQ(none->mime_type, std::nullopt);
    EXPECT_FALSE(none->cache_hit);
    EXPECT_EQ(platform::read_file(folder() / "bm-5-thumbnail.jpg").value_or(""), kJpeg);

    // A failing download fails the call although a file is cached.
    offer("bm-5", "thumbnail", {.status = 500, .body = "storage down"});
    const auto failed = fetch("bm-5", Thumbnail{}, true);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, "basemap_download_failed");
    EXPECT_EQ(failed.error().status, 500);
    EXPECT_EQ(platform::read_file(folder() / "bm-5-thumbnail.jpg").value_or(""), kJpeg);
}

TEST_F(BaseMapCache, RemovingABaseMapsFilesTakesBothVariantsOfThatIdOnly) {
    vokta::testing::write_file(folder() / "bm-6-thumbnail.webp", kWebp);
    vokta::testing::write_file(folder() / "bm-6-original.jpg", kJpeg);
    vokta::testing::write_file(folder() / "bm-60-original.jpg", kJpeg);
    remove_cached_basemap_files(folder(), "bm-6");
    remove_cached_basemap_files(folder(), "bm-6");  // nothing left: no complaint
    remove_cached_basemap_files(scratch.path() / "never-made", "bm-6");
    EXPECT_EQ(find_cached_basemap(folder(), "bm-6", Thumbnail{}), std::nullopt);
    EXPECT_EQ(find_cached_basemap(folder(), "bm-6", Original{}), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(folder() / "bm-60-original.jpg"));
}

TEST_F(BaseMapCache, AWriterKilledMidWriteLeavesAWholeImage) {
    const std::string old_image = kJpeg + " the old one";
    vokta::testing::write_file(folder() / "bm-7-original.jpg", old_image);
    auto cancel = platform::ProcessCancel::create();
    ASSERT_TRUE(cancel);
    std::optional<platform::Result<platform::ProcessOutcome>> outcome;
    std::thread runner([&] {
        outcome = platform::run_process(
            {.argv = {vokta::testing::tree_path(VOKTA_CACHE_WRITER), folder().string(), "bm-7"}, .cancel = *cancel});
    });
    // Killed once a replacement is on its way beside the target. The writer is a sanitized child
    // process in the sanitizer runs, whose start on a loaded machine can take many seconds.
    const bool writing = vokta::testing::eventually(
        [&] {
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(folder(), ignored)) {
                if (entry.path().filename() != "bm-7-original.jpg") return true;
            }
            return false;
        },
        std::chrono::seconds(60));
    (*cancel)->request();
    runner.join();
    ASSERT_TRUE(writing);
    ASSERT_TRUE(outcome && *outcome);
    EXPECT_TRUE((**outcome).cancelled);

    const auto kept = platform::read_file(folder() / "bm-7-original.jpg");
    ASSERT_TRUE(kept);
    const bool whole = *kept == old_image || *kept == "\xFF\xD8\xFF" + std::string(16 * 1024 * 1024, 'a') ||
                       *kept == "\xFF\xD8\xFF" + std::string(16 * 1024 * 1024, 'b');
    EXPECT_TRUE(whole) << "a mixed file of " << kept->size() << " bytes";
}

}  // namespace
}  // namespace vokta::basemaps
