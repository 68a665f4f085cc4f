// The phone app package: which file is served, only with the digest bundled-app.json names, the
// download's name and the access event; and the cloud's download page.
#include "desktop/lan/services/app_package.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/json/value.hpp"
#include "core/api/signing.hpp"
#include "desktop/lan/services/lan_server_test_support.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::lan_upload {
namespace {

namespace fs = std::filesystem;
using vokta::testing::write_file;

const std::string kApk = std::string("PK\x03\x04", 4) + std::string(200000, 'z') + "end";

std::string bundled(std::string_view version, std::string_view sha256) {
    return json::to_string(json::Value{{"versionName", std::string(version)}, {"sha256", std::string(sha256)}});
}

TEST(BundledApp, VersionAndDigestComeFromTheDocument) {
    const std::string digest(64, 'a');
    struct Case {
        std::string document;
        const char* version;
        std::optional<std::string> sha256;
    };
    const Case cases[] = {
        {bundled(" 2.4.1 ", digest), "2.4.1", digest},
        {bundled("2.4.1", std::string(64, 'A')), "2.4.1", digest},
        {bundled("", digest.substr(1)), "0.0.0", std::nullopt},
        {R"({"versionName":7,"sha256":"nothex"})", "0.0.0", std::nullopt},
        {"not json", "0.0.0", std::nullopt},
        {"[]", "0.0.0", std::nullopt},
    };
    for (const Case& c : cases) {
        const BundledApp app = bundled_app_of(c.document);
        EXPECT_EQ(app.version, c.version) << c.document;
        EXPECT_EQ(app.sha256, c.sha256) << c.document;
    }
    EXPECT_EQ(read_bundled_app(std::nullopt).version, "0.0.0");
}

TEST(BundledApp, TheFileNameKeepsOnlyPlainVersionCharacters) {
    struct Case {
        const char* version;
        const char* kept;
    };
    const Case cases[] = {
        {"2.4.1", "2.4.1"},        {"2.4.1-beta_3", "2.4.1-beta_3"}, {"1.0\"; x=y", "0.0.0"},
        {"../../etc", "0.0.0"},    {"1.0 final", "0.0.0"},           {"", "0.0.0"},
        {"\xE7\x89\x88", "0.0.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(file_name_version(c.version), c.kept) << c.version;
}

TEST(AppPackage, TheCloudDownloadPage) {
    struct Case {
        const char* base;
        const char* page;
    };
    const Case cases[] = {
        {"https://api.example.com/api/v1", "https://api.example.com/d/mobile/"},
        {"https://api.example.com/api/v1///", "https://api.example.com/d/mobile/"},
        {" https://api.example.com/api/v1/ ", "https://api.example.com/d/mobile/"},
        {"https://example.com/base//", "https://example.com/base/d/mobile/"},
        {"https://example.com/api/v1/api/v1", "https://example.com/api/v1/d/mobile/"},
    };
    for (const Case& c : cases) EXPECT_EQ(download_page_url(c.base), c.page) << c.base;
}

TEST(AppPackage, TheAccessTimeCarriesTheFewestFractionDigits) {
    using namespace std::chrono;
    const sys_days day = year(2026) / 12 / 16;
    EXPECT_EQ(access_time_text(day + 19h + 13min + 9s), "2026-12-16 19:13:09.0 +00:00:00");
    EXPECT_EQ(access_time_text(day + 9h + 3min + 1s + 120ms), "2026-12-16 09:03:01.12 +00:00:00");
    EXPECT_EQ(access_time_text(day + 23h + 59min + 59s + 999999999ns), "2026-12-16 23:59:59.999999999 +00:00:00");
}

class AppPackageRoute : public testing::LanServerTest {
protected:
    void SetUp() override {
        LanServerTest::SetUp();
        write_file(resources / "vokta.apk", kApk);
        write_file(exe_folder / "resources" / "vokta.apk", kApk);
        write_file(scratch.path() / "notes.txt", "just text");
    }

    void use(std::vector<fs::path> candidates, std::string_view version, std::string_view sha256) {
        const std::scoped_lock lock(mutex);
        package.candidates = std::move(candidates);
        package.app = bundled_app_of(bundled(version, sha256));
    }

    vokta::testing::ScratchFolder scratch;
    fs::path resources = scratch.path() / "share" / "resources";
    fs::path exe_folder = scratch.path() / "bin";
    const std::string digest = core::api::signing::sha256_hex(kApk);
};

TEST_F(AppPackageRoute, TheSearchOrderSkipsFilesThatAreNoPackage) {
    platform::MapEnvironment environment({{"VOKTA_APK_PATH", " " + (scratch.path() / "notes.txt").string() + " "}});
    const auto search = installed_package_search(environment, {.resource_folder = scratch.path() / "share",
                                                               .exe_folder = exe_folder});
    EXPECT_THAT(search.candidates, ::testing::ElementsAre(scratch.path() / "notes.txt", resources / "vokta.apk",
                                                          exe_folder / "resources" / "vokta.apk"));
    EXPECT_FALSE(is_zip_file(search.candidates[0]));
    EXPECT_TRUE(is_zip_file(search.candidates[1]));

    use(search.candidates, "2.4.1", digest);
    PackageVerdicts verdicts;
    auto found = verdicts.open(package);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, resources / "vokta.apk");
    EXPECT_EQ(found->size, kApk.size());

    // Without the resource copy, the program folder's is taken; never a parent folder's.
    fs::remove(resources / "vokta.apk");
    write_file(scratch.path() / "resources" / "vokta.apk", kApk);
    found = verdicts.open(package);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, exe_folder / "resources" / "vokta.apk");
    fs::remove(exe_folder / "resources" / "vokta.apk");
    EXPECT_FALSE(verdicts.open(package));
}

// Phones may fetch the package over and over (16 of them asked 323 times in 10 s): each request
// tells the web app, but the file is hashed only when it is not the file hashed before.
TEST_F(AppPackageRoute, ThePackageIsHashedOnceWhileItIsTheSameFile) {
    const fs::path apk = resources / "vokta.apk";
    // Files written here get a time an hour back, so that a write later gives another time
    // whatever the steps of the file system's clock.
    const auto an_hour_ago = [] { return fs::file_time_type::clock::now() - std::chrono::hours(1); };
    const std::string other = std::string("PK\x03\x04", 4) + std::string(200003, 'q');
    struct Step {
        const char* label;
        std::function<void()> change;
        unsigned status;
        std::uint64_t hashes;  // so far
    };
    const Step steps[] = {
        {"the first request", [] {}, 200, 1},
        {"nine more", [] {}, 200, 1},
        {"another package of the same length put in its place",
         [&] {
             write_file(scratch.path() / "new.apk", other);
             fs::last_write_time(scratch.path() / "new.apk", an_hour_ago());
             fs::rename(scratch.path() / "new.apk", apk);
         },
         404, 2},
        {"nine more of that one", [] {}, 404, 2},
        {"the package written back into the same file", [&] { write_file(apk, kApk); }, 200, 3},
        {"bundled-app.json naming another digest", [&] { use({apk}, "2.4.1", core::api::signing::sha256_hex(other)); },
         404, 4},
    };
    use({apk}, "2.4.1", digest);
    fs::last_write_time(apk, an_hour_ago());
    const auto& verdicts = *server->services().package_verdicts;
    for (const Step& step : steps) {
        step.change();
        const int requests = std::string_view(step.label).starts_with("nine") ? 9 : 1;
        for (int i = 0; i < requests; ++i) {
            const auto answer = request("GET", "/app/vokta.apk");
            ASSERT_TRUE(answer) << step.label;
            EXPECT_EQ(answer->status, step.status) << step.label;
            if (step.status == 200) {
                EXPECT_TRUE(answer->body == kApk) << step.label;
            }
        }
        EXPECT_EQ(verdicts.hashes(), step.hashes) << step.label;
    }
    EXPECT_EQ(events_named(kApkAccessEvent).size(), 22u);
}

TEST_F(AppPackageRoute, ServesOnlyThePackageWithTheBundledDigest) {
    struct Case {
        const char* label;
        std::string sha256;
        std::string version;
        unsigned status;
        const char* disposition;
    };
    const Case cases[] = {
        {"the bundled digest", digest, "2.4.1", 200, "attachment; filename=\"vokta-2.4.1.apk\""},
        {"a wrong digest", core::api::signing::sha256_hex("other"), "2.4.1", 404, ""},
        {"no digest", "", "2.4.1", 404, ""},
        {"a version that cannot name a file", digest, "2.4\"\r\nX: y", 200, "attachment; filename=\"vokta-0.0.0.apk\""},
    };
    for (const Case& c : cases) {
        use({scratch.path() / "notes.txt", resources / "vokta.apk"}, c.version, c.sha256);
        const std::size_t accesses = events_named(kApkAccessEvent).size();
        const auto answer = request("GET", "/app/vokta.apk");
        ASSERT_TRUE(answer) << c.label;
        EXPECT_EQ(answer->status, c.status) << c.label;
        EXPECT_EQ(events_named(kApkAccessEvent).size(), accesses + 1) << c.label << ": told before the search";
        if (c.status == 200) {
            EXPECT_TRUE(answer->body == kApk) << c.label;
            EXPECT_EQ(answer->header("Content-Type"), "application/vnd.android.package-archive");
            EXPECT_EQ(answer->header("Content-Disposition"), c.disposition) << c.label;
        } else {
            EXPECT_EQ(answer->body, R"({"ok":false,"code":"apk_unavailable"})") << c.label;
            EXPECT_EQ(answer->header("Content-Type"), "application/json");
        }
    }
    const auto access = events_named(kApkAccessEvent).front();
    EXPECT_EQ(access.payload, R"({"at":"2026-12-16 19:13:09.0 +00:00:00","generation":3})");
}

TEST_F(AppPackageRoute, TwoPhonesDownloadingAtOnceEachGetTheWholeFile) {
    use({resources / "vokta.apk"}, "2.4.1", digest);
    std::optional<testing::Answer> first;
    std::optional<testing::Answer> second;
    std::thread other([&] { first = request("GET", "/app/vokta.apk"); });
    second = request("GET", "/app/vokta.apk");
    other.join();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->body == kApk);
    EXPECT_TRUE(second->body == kApk);
    EXPECT_EQ(events_named(kApkAccessEvent).size(), 2u);
}

}  // namespace
}  // namespace vokta::lan_upload
