// The update download worker against the cloud service double's storage: the events, the two
// checks, the file left behind and the launch that ends the application.
#include "desktop/account/app_update/installer_download.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "common/md5.hpp"
#include "core/api/cloud_test_support.hpp"
#include "platform/atomic_file.hpp"
#include "platform/private_folder.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::app_update {
namespace {

using ::testing::ElementsAre;
using vokta::testing::CloudAnswer;

std::string describe(const AppUpdateProgress& event) {
    return event.kind + " " + std::to_string(event.received) + "/" + std::to_string(event.total) +
           (event.code.empty() ? "" : " " + event.code);
}

class InstallerDownload : public core::api::testing::CloudTest {
protected:
    void SetUp() override { client = make_client(); }

    core::api::AppUpdateInfo offer_for(std::string_view body) const {
        core::api::AppUpdateInfo offer;
        offer.version_name = "1.2.3";
        offer.url = service.origin() + "/releases/setup.exe";
        offer.size = body.size();
        offer.md5 = common::md5_hex(body);
        return offer;
    }

    // Runs one download; the launcher answers `launched`.
    void run(const core::api::AppUpdateInfo& offer, std::expected<void, platform::LaunchFailure> launched = {}) {
        const DownloadPorts ports{
            .emit =
                [this](const AppUpdateProgress& event) {
                    steps.push_back(describe(event));
                    if (event.kind == "done" && on_done) on_done();
                },
            .launch =
                [this, launched](const std::filesystem::path& path) {
                    steps.push_back("launch " + path.filename().string());
                    launched_path = path;
                    launched_bytes = platform::read_file(path).value_or("unreadable");
                    return launched;
                },
            .stop_hid_session = [this] { steps.push_back("stop hid session"); },
            .exit_application = [this](int code) { steps.push_back("exit " + std::to_string(code)); },
            .pause_before_launch = std::chrono::milliseconds(0),
            .cancel = &shutting_down,
        };
        download_worker(*client, offer, work_folder(), ports);
    }

    // The user's own folder the downloads make their folders in.
    std::filesystem::path work_folder() const { return scratch.path() / "cache"; }
    // The name an installer had in the shared temporary folder, which anyone could take first.
    std::filesystem::path predictable_name() const { return work_folder() / "Vokta-1.2.3-setup.exe"; }
    // What the folder holds: names and contents, folders marked with a trailing "/".
    std::vector<std::string> work_folder_listing() const {
        std::vector<std::string> listing;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(work_folder())) {
            const auto name = entry.path().lexically_relative(work_folder()).string();
            listing.push_back(entry.is_directory() ? name + "/"
                                                   : name + " " + platform::read_file(entry.path()).value_or("?"));
        }
        std::ranges::sort(listing);
        return listing;
    }

    std::shared_ptr<core::api::ApiClient> client;
    vokta::testing::ScratchFolder scratch;
    std::vector<std::string> steps;
    std::string launched_bytes;
    std::filesystem::path launched_path;
    std::function<void()> on_done;  // runs between the checks and the launch
    std::atomic<bool> shutting_down{false};
};

TEST_F(InstallerDownload, AVerifiedInstallerIsLaunchedThenTheSessionStopsAndTheApplicationExits) {
    const std::string body(200'000, 'i');
    service.script("GET", "/releases/setup.exe", {.body = body});
    auto offer = offer_for(body);
    for (char& c : offer.md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    run(offer);
    ASSERT_GE(steps.size(), 6u);
    EXPECT_EQ(steps.front(), "progress 0/200000");
    EXPECT_EQ(steps[steps.size() - 5], "progress 200000/200000");
    EXPECT_THAT(std::vector(steps.end() - 4, steps.end()),
                ElementsAre("done 200000/200000", "launch Vokta-1.2.3-setup.exe", "stop hid session", "exit 0"));
    EXPECT_EQ(launched_bytes, body);
    // Launched from a folder made for this download, the user's alone.
    EXPECT_TRUE(platform::check_private_folder(launched_path.parent_path()));
    EXPECT_EQ(std::filesystem::symlink_status(launched_path.parent_path()).permissions(),
              std::filesystem::perms::owner_all);
    EXPECT_EQ(launched_path.parent_path().parent_path(), work_folder());
    // No API header goes with the download.
    EXPECT_THAT(service.requests().at(0).api_header_names(), ElementsAre("Accept"));
}

// Another user of the machine plants a link where the installer would be written, or takes the
// name first: neither redirects the download nor blocks it.
TEST_F(InstallerDownload, ALinkOrFileAtThePredictableNameIsNeitherWrittenThroughNorLaunched) {
    const std::string body(64, 'p');
    const auto victim = scratch.path() / "victim.txt";
    vokta::testing::write_file(victim, "the victim's own file");
    for (const bool link : {true, false}) {
        std::filesystem::remove(predictable_name());
        if (link) {
            std::filesystem::create_directories(work_folder());
            std::filesystem::create_symlink(victim, predictable_name());
        } else {
            vokta::testing::write_file(predictable_name(), "taken first");
        }
        steps.clear();
        service.script("GET", "/releases/setup.exe", {.body = body});
        run(offer_for(body));
        EXPECT_EQ(platform::read_file(victim).value_or(""), "the victim's own file");
        EXPECT_EQ(steps.back(), "exit 0") << link;
        EXPECT_EQ(launched_bytes, body) << link;
        EXPECT_NE(launched_path, predictable_name()) << link;
        EXPECT_FALSE(std::filesystem::is_symlink(launched_path)) << launched_path;
    }
}

// Between the checks and the launch the download's folder becomes writable by others: what is
// there may no longer be what was verified, so nothing is launched.
TEST_F(InstallerDownload, AFolderChangedAfterTheChecksIsNotLaunchedFrom) {
    const std::string body(64, 'r');
    service.script("GET", "/releases/setup.exe", {.body = body});
    on_done = [this] {
        for (const auto& entry : std::filesystem::directory_iterator(work_folder())) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::all);
        }
    };
    run(offer_for(body));
    EXPECT_THAT(std::vector(steps.end() - 2, steps.end()), ElementsAre("done 64/64", "error 0/0 launch_failed"));
    EXPECT_TRUE(launched_path.empty());
}

// The application begins to close in the pause between the done event and the launch: the
// installer is not launched, the application is not ended a second time, nothing stays behind.
TEST_F(InstallerDownload, AShutdownDuringThePauseBeforeTheLaunchStopsTheLaunch) {
    const std::string body(64, 's');
    service.script("GET", "/releases/setup.exe", {.body = body});
    on_done = [this] { shutting_down.store(true); };
    run(offer_for(body));
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "done 64/64") << "nothing launched, stopped or ended after it";
    EXPECT_TRUE(launched_path.empty());
    EXPECT_THAT(work_folder_listing(), ::testing::IsEmpty());
}

// The folder the downloads go into must be the user's alone; one others may change, or a link
// in its place, is refused before anything is written.
TEST_F(InstallerDownload, AWorkFolderOthersMayChangeIsRefused) {
    const std::string body(64, 'q');
    const auto elsewhere = scratch.path() / "elsewhere";
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"open to all",
         [&] {
             std::filesystem::create_directory(work_folder());
             std::filesystem::permissions(work_folder(), std::filesystem::perms::all);
         }},
        {"a link to a private folder",
         [&] {
             std::filesystem::create_directory(elsewhere);
             std::filesystem::permissions(elsewhere, std::filesystem::perms::owner_all);
             std::filesystem::create_directory_symlink(elsewhere, work_folder());
         }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(work_folder());
        std::filesystem::remove_all(elsewhere);
        c.make();
        steps.clear();
        service.script("GET", "/releases/setup.exe", {.body = body});
        run(offer_for(body));
        EXPECT_THAT(steps, ElementsAre("error 0/0 update_write_failed")) << c.what;
        EXPECT_TRUE(std::filesystem::is_empty(work_folder())) << c.what;
    }
}

TEST_F(InstallerDownload, EveryFailureIsOneErrorEventAndNothingIsLaunched) {
    const std::string body(1000, 'x');
    struct Case {
        const char* name;
        std::optional<CloudAnswer> answer;  // none: the offer is refused before any request
        core::api::AppUpdateInfo offer;
        std::vector<std::string> tail;      // the last steps
    };
    auto offer = offer_for(body);
    auto longer = offer;
    longer.size = body.size() - 1;
    auto wrong_digest = offer;
    wrong_digest.md5 = common::md5_hex("another installer");
    auto spaced_digest = offer;
    spaced_digest.md5 = " " + offer.md5.substr(1);
    auto no_digest = offer;
    no_digest.md5.clear();
    auto no_size = offer;
    no_size.size = 0;
    auto ftp = offer;
    ftp.url = "ftp://example.test/setup.exe";
    const Case cases[] = {
        {"one byte too long", CloudAnswer{.body = body}, longer, {"error 0/0 update_size_mismatch"}},
        {"a wrong digest", CloudAnswer{.body = body}, wrong_digest, {"error 0/0 update_md5_mismatch"}},
        {"a short body", CloudAnswer{.body = body.substr(1)}, offer, {"error 0/0 update_size_mismatch"}},
        {"not found", CloudAnswer{.status = 404}, offer, {"error 0/0 update_download_failed"}},
        {"no digest offered", std::nullopt, no_digest, {"error 0/0 update_unverified"}},
        {"a digest with a space", std::nullopt, spaced_digest, {"error 0/0 update_unverified"}},
        {"no size offered", std::nullopt, no_size, {"error 0/0 update_unverified"}},
        {"not a web address", std::nullopt, ftp, {"error 0/0 update_download_failed"}},
    };
    for (const Case& c : cases) {
        steps.clear();
        vokta::testing::write_file(predictable_name(), "an earlier download");
        const std::size_t before = service.requests().size();
        if (c.answer) service.script("GET", "/releases/setup.exe", *c.answer);
        run(c.offer);
        EXPECT_EQ(service.requests().size() - before, c.answer ? 1u : 0u) << c.name;
        ASSERT_FALSE(steps.empty()) << c.name;
        EXPECT_EQ(steps.back(), c.tail.back()) << c.name;
        EXPECT_EQ(
            std::count_if(steps.begin(), steps.end(), [](const std::string& s) { return s.starts_with("error"); }), 1)
            << c.name;
        // Nothing of the failed download stays, and an earlier file is left as it was.
        EXPECT_THAT(work_folder_listing(), ElementsAre("Vokta-1.2.3-setup.exe an earlier download")) << c.name;
        if (!c.answer || c.answer->status >= 400) {
            // Nothing was received: no progress.
            EXPECT_EQ(steps.size(), 1u) << c.name;
        }
    }
}

TEST_F(InstallerDownload, ARefusedLaunchIsReportedAfterTheDoneEventAndTheApplicationGoesOn) {
    const std::string body(64, 'z');
    struct Case {
        bool cancelled_by_user;
        const char* code;
    };
    for (const Case& c : {Case{true, "uac_cancelled"}, Case{false, "launch_failed"}}) {
        steps.clear();
        service.script("GET", "/releases/setup.exe", {.body = body});
        run(offer_for(body), std::unexpected(platform::LaunchFailure{.cancelled_by_user = c.cancelled_by_user}));
        EXPECT_THAT(std::vector(steps.end() - 3, steps.end()),
                    ElementsAre("done 64/64", "launch Vokta-1.2.3-setup.exe", std::string("error 0/0 ") + c.code));
        EXPECT_EQ(platform::read_file(launched_path).value_or(""), body);
    }
}

TEST(InstallerFileName, KeepsOnlyPlainCharactersOfTheVersion) {
    struct Case {
        const char* version;
        const char* name;
    };
    for (const Case& c : {Case{"1.2.3 beta/rc", "Vokta-1.2.3_beta_rc-setup.exe"},
                          Case{"2.0-\xC3\xBC", "Vokta-2.0-_-setup.exe"}, Case{"", "Vokta--setup.exe"},
                          Case{"../../x", "Vokta-.._.._x-setup.exe"}, Case{"a_b\xFF", "Vokta-a_b_-setup.exe"}}) {
        EXPECT_EQ(installer_file_name(c.version), c.name) << c.version;
    }
}

TEST(ProgressTotal, ReadsOnlyAPlainDecimalContentLength) {
    struct Case {
        std::optional<std::string> header;
        std::uint64_t total;
    };
    const Case cases[] = {
        {"1024", 1024},
        {"+1024", 1024},
        {"abc", 7},
        {"-5", 7},
        {"", 7},
        {std::nullopt, 7},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", 7},
        {"12 ", 7},
    };
    for (const Case& c : cases) EXPECT_EQ(progress_total(c.header, 7), c.total) << c.header.value_or("(none)");
}

TEST(VerifiableOffer, NeedsAHexDigestAndASize) {
    core::api::AppUpdateInfo good;
    good.size = 1;
    good.md5 = "D41D8CD98F00B204E9800998ECF8427E";
    EXPECT_TRUE(is_verifiable(good));
    auto odd = good;
    odd.md5[0] = 'g';
    EXPECT_FALSE(is_verifiable(odd));
    auto short_digest = good;
    short_digest.md5.pop_back();
    EXPECT_FALSE(is_verifiable(short_digest));
    auto empty = good;
    empty.size = 0;
    EXPECT_FALSE(is_verifiable(empty));
}

}  // namespace
}  // namespace vokta::app_update
