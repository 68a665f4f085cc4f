// The update download worker against the cloud service double's storage: the events, the two
// checks, the file left behind and the launch that ends the application.
#include "desktop/account/app_update/installer_download.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/md5.hpp"
#include "core/api/cloud_test_support.hpp"
#include "platform/atomic_file.hpp"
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
    void run(const core::api::AppUpdateInfo& offer,
             std::expected<void, platform::LaunchFailure> launched = {}) {
        const DownloadPorts ports{
            .emit = [this](const AppUpdateProgress& event) { steps.push_back(describe(event)); },
            .launch =
                [this, launched](const std::filesystem::path& path) {
                    steps.push_back("launch " + path.filename().string());
                    launched_bytes = platform::read_file(path).value_or("unreadable");
                    return launched;
                },
            .stop_hid_session = [this] { steps.push_back("stop hid session"); },
            .exit_application = [this](int code) { steps.push_back("exit " + std::to_string(code)); },
            .pause_before_launch = std::chrono::milliseconds(0),
        };
        download_worker(*client, offer, installer(), ports);
    }

    std::filesystem::path installer() const { return scratch.path() / "Vokta-1.2.3-setup.exe"; }

    std::shared_ptr<core::api::ApiClient> client;
    vokta::testing::ScratchFolder scratch;
    std::vector<std::string> steps;
    std::string launched_bytes;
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
    // No API header goes with the download.
    EXPECT_THAT(service.requests().at(0).api_header_names(), ElementsAre("Accept"));
}

TEST_F(InstallerDownload, EveryFailureIsOneErrorEventAndNothingIsLaunched) {
    const std::string body(1000, 'x');
    struct Case {
        const char* name;
        std::optional<CloudAnswer> answer;  // none: the offer is refused before any request
        core::api::AppUpdateInfo offer;
        std::vector<std::string> tail;      // the last steps
        bool file_kept;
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
        {"one byte too long", CloudAnswer{.body = body}, longer, {"error 0/0 update_size_mismatch"}, false},
        {"a wrong digest", CloudAnswer{.body = body}, wrong_digest, {"error 0/0 update_md5_mismatch"}, false},
        {"a short body", CloudAnswer{.body = body.substr(1)}, offer, {"error 0/0 update_size_mismatch"}, false},
        {"not found", CloudAnswer{.status = 404}, offer, {"error 0/0 update_download_failed"}, true},
        {"no digest offered", std::nullopt, no_digest, {"error 0/0 update_unverified"}, true},
        {"a digest with a space", std::nullopt, spaced_digest, {"error 0/0 update_unverified"}, true},
        {"no size offered", std::nullopt, no_size, {"error 0/0 update_unverified"}, true},
        {"not a web address", std::nullopt, ftp, {"error 0/0 update_download_failed"}, true},
    };
    for (const Case& c : cases) {
        steps.clear();
        vokta::testing::write_file(installer(), "an earlier download");
        const std::size_t before = service.requests().size();
        if (c.answer) service.script("GET", "/releases/setup.exe", *c.answer);
        run(c.offer);
        EXPECT_EQ(service.requests().size() - before, c.answer ? 1u : 0u) << c.name;
        ASSERT_FALSE(steps.empty()) << c.name;
        EXPECT_EQ(steps.back(), c.tail.back()) << c.name;
        EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](const std::string& s) { return s.starts_with("error"); }),
                  1) << c.name;
        EXPECT_EQ(std::filesystem::exists(installer()), c.file_kept) << c.name;
        if (!c.answer || c.answer->status >= 400) {
            // Nothing was received: no progress, and an earlier file stays as it was.
            EXPECT_EQ(steps.size(), 1u) << c.name;
            EXPECT_EQ(platform::read_file(installer()).value_or(""), "an earlier download") << c.name;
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
        EXPECT_EQ(platform::read_file(installer()).value_or(""), body);
    }
}

TEST(InstallerFileName, KeepsOnlyPlainCharactersOfTheVersion) {
    struct Case {
        const char* version;
        const char* name;
    };
    for (const Case& c : {Case{"1.2.3 beta/rc", "Vokta-1.2.3_beta_rc-setup.exe"},
                          Case{"2.0-\xC3\xBC", "Vokta-2.0-_-setup.exe"},
                          Case{"", "Vokta--setup.exe"},
                          Case{"../../x", "Vokta-.._.._x-setup.exe"},
                          Case{"a_b\xFF", "Vokta-a_b_-setup.exe"}}) {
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
