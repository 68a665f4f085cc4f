// The remote-image cache against the cloud service double: the key rules, freshness and the
// fallback to a cached copy.
#include "desktop/account/remote_images/remote_image_cache.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "core/api/cloud_test_support.hpp"
#include "platform/atomic_file.hpp"
#include "testing/fake_clock.hpp"
#include "desktop/account/basemaps/sample_images_test_support.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::remote_images {
namespace {

using namespace std::chrono_literals;
using vokta::testing::CloudAnswer;

using basemaps::samples::kJpeg;
using basemaps::samples::kPng;
constexpr std::chrono::hours kDay{24};

class RemoteImageCache : public core::api::testing::CloudTest {
protected:
    void SetUp() override { client = make_client(); }

    core::api::ApiResult<CachedRemoteImage> fetch(std::string key, std::optional<std::string> url, bool force = false) {
        return cached_remote_image(*client, folder(),
                                   {.cache_key = std::move(key), .url = std::move(url), .force = force}, clock);
    }

    std::string address(std::string_view path) const { return service.origin() + std::string(path); }
    std::filesystem::path folder() const { return scratch.path() / "remote-images"; }

    // A cached copy of `key` whose last write lies `age` before the clock's now.
    void cache_copy(const std::string& file, std::string_view bytes, std::chrono::system_clock::duration age) {
        vokta::testing::write_file(folder() / file, bytes);
        const auto at = std::chrono::file_clock::from_sys(clock.now() - age);
        std::filesystem::last_write_time(folder() / file, at);
    }

    std::shared_ptr<core::api::ApiClient> client;
    vokta::testing::ScratchFolder scratch;
    vokta::testing::FakeWallClock clock{std::chrono::system_clock::now()};
};

TEST_F(RemoteImageCache, KeysAreCutToWhatAFileNameMayHold) {
    // A plain key of at most 160 characters is its own stem.
    EXPECT_EQ(sanitize_cache_key("ab.png"), "ab.png");
    EXPECT_EQ(sanitize_cache_key(std::string(160, 'k')), std::string(160, 'k'));
    // Every other key keeps what it can and a mark of itself, so no two share a file.
    struct Case {
        std::string key;
        std::string starts;
    };
    const Case cases[] = {
        {std::string(200, 'k'), std::string(143, 'k') + "~"},
        {std::string(161, 'k'), std::string(143, 'k') + "~"},
        {"a/b.png", "ab.png~"},
        {"//", "image~"},
        {"", "image~"},
        {std::string(150, '/') + std::string(170, 'x'), std::string(143, 'x') + "~"},
    };
    std::set<std::string> stems{"ab.png", std::string(160, 'k')};
    for (const Case& c : cases) {
        const std::string stem = sanitize_cache_key(c.key);
        EXPECT_EQ(stem.size(), c.starts.size() + 16) << c.key;
        EXPECT_TRUE(stem.starts_with(c.starts)) << stem;
        EXPECT_TRUE(stems.insert(stem).second) << c.key << " shares " << stem;
    }
}

TEST_F(RemoteImageCache, ADownloadIsStoredAndServedUntilItIsFourHundredDaysOld) {
    service.script("GET", "/covers/a", {.headers = {{"Content-Type", "image/png"}}, .body = kPng});
    const auto first = fetch("a/b.png", address("/covers/a"));
    ASSERT_TRUE(first) << first.error().code;
    EXPECT_FALSE(first->cache_hit);
    EXPECT_EQ(first->cache_key, "a/b.png");
    EXPECT_EQ(first->mime_type, "image/png");
    EXPECT_TRUE(std::filesystem::exists(folder() / (sanitize_cache_key("a/b.png") + ".png")));

    clock.set(std::chrono::system_clock::now() + 30 * kDay);
    const auto again = fetch("a/b.png", address("/covers/a"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->cache_hit);
    EXPECT_EQ(again->data_url, first->data_url);
    EXPECT_EQ(again->cache_key, "a/b.png");
    EXPECT_EQ(service.requests().size(), 1u);

    // Another key that keeps the same characters is an image of its own.
    service.script("GET", "/covers/a", {.headers = {{"Content-Type", "image/png"}}, .body = kPng});
    const auto other = fetch("ab.png", address("/covers/a"));
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->cache_hit);
    EXPECT_EQ(service.requests().size(), 2u);
}

TEST_F(RemoteImageCache, FreshnessDecidesWhetherACopyIsDownloadedAgain) {
    struct Case {
        const char* name;
        std::chrono::system_clock::duration age;
        bool url;
        bool downloaded;
    };
    const Case cases[] = {
        {"399 days old", 399 * kDay, true, false},  {"exactly 400 days old", 400 * kDay, true, false},
        {"401 days old", 401 * kDay, true, true},   {"401 days old without an address", 401 * kDay, false, false},
        {"written in the future", -1h, true, true},
    };
    for (const Case& c : cases) {
        cache_copy("cover.jpg", kJpeg, c.age);
        const std::size_t before = service.requests().size();
        if (c.downloaded) service.script("GET", "/covers/new", {.body = kPng});
        const auto got = fetch("cover", c.url ? std::optional(address("/covers/new")) : std::nullopt);
        ASSERT_TRUE(got) << c.name << ": " << got.error().code;
        EXPECT_EQ(service.requests().size() - before, c.downloaded ? 1u : 0u) << c.name;
        EXPECT_EQ(got->cache_hit, !c.downloaded) << c.name;
        EXPECT_EQ(got->mime_type, c.downloaded ? "image/png" : "image/jpeg") << c.name;
        std::filesystem::remove_all(folder());
    }
    EXPECT_TRUE(is_fresh(clock.now() - kMaxCachedAge, clock.now()));
    EXPECT_FALSE(is_fresh(clock.now() - kMaxCachedAge - 1ns, clock.now()));
}

TEST_F(RemoteImageCache, AFailedDownloadFallsBackToAnyCachedCopy) {
    struct Case {
        const char* name;
        std::chrono::system_clock::duration age;
        bool force;
    };
    for (const Case& c : {Case{"stale", 500 * kDay, false}, Case{"forced", 1 * kDay, true}}) {
        cache_copy("cover.jpg", kJpeg, c.age);
        service.script("GET", "/covers/broken", {.status = 503});
        const auto got = fetch("cover", address("/covers/broken"), c.force);
        ASSERT_TRUE(got) << c.name << ": " << got.error().code;
        EXPECT_TRUE(got->cache_hit) << c.name;
        EXPECT_EQ(platform::read_file(folder() / "cover.jpg").value_or(""), kJpeg) << c.name;
    }
    // Without a copy the download's error is the answer.
    service.script("GET", "/covers/broken", {.status = 404});
    const auto failed = fetch("other", address("/covers/broken"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, "basemap_download_failed");
    EXPECT_FALSE(std::filesystem::exists(folder() / "other.jpg"));
}

TEST_F(RemoteImageCache, WithoutAnAddressOnlyACopyThatIsNotForcedAwayIsShown) {
    const auto nothing = fetch("cover", std::nullopt);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->data_url, std::nullopt);
    EXPECT_EQ(nothing->mime_type, std::nullopt);
    EXPECT_FALSE(nothing->cache_hit);
    EXPECT_FALSE(std::filesystem::exists(folder()));

    cache_copy("cover.jpg", kJpeg, 1 * kDay);
    const auto forced = fetch("cover", std::nullopt, true);
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->data_url, std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(folder() / "cover.jpg"));
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(RemoteImageCache, OnlyWebAddressesAreFetched) {
    const auto refused = fetch("cover", "file:///etc/passwd");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "basemap_download_failed");
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace vokta::remote_images
