// The cloud install information of the phone app: the release record, its fallbacks to the
// download page, and the command against the cloud service double.
#include "desktop/lan/services/server_install_info.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/account/session/cloud_command_test_support.hpp"

namespace vokta::lan_upload {
namespace {

using core::api::ClientVersionInfo;

// Draws "<qr>text</qr>"; refuses the texts it is told to.
QrRenderer qr_refusing(std::vector<std::string> refused) {
    return [refused = std::move(refused)](std::string_view text) -> std::expected<std::string, std::string> {
        for (const auto& r : refused) {
            if (r == text) return std::unexpected(std::string("qr_encode_failed"));
        }
        return "<qr>" + std::string(text) + "</qr>";
    };
}

ClientVersionInfo release(std::string url, std::string md5) {
    ClientVersionInfo info;
    info.version_name = "3.1.0";
    info.url = std::move(url);
    info.md5 = std::move(md5);
    return info;
}

TEST(ServerInstallInfo, TakesTheReleaseElseTheDownloadPage) {
    constexpr std::string_view kPage = "https://cloud.example/d/mobile/";
    struct Case {
        const char* what;
        std::optional<ClientVersionInfo> release;
        std::vector<std::string> refused;
        ServerAppInstallInfo expected;
    };
    const Case cases[] = {
        {"a release with its md5 cut to 8",
         release(" https://cdn.example/m.apk", "0123456789abcdef0123456789abcdef"),
         {},
         {true, " https://cdn.example/m.apk", "<qr> https://cdn.example/m.apk</qr>", "3.1.0", "01234567"}},
        {"a short md5 is kept whole",
         release("https://cdn.example/m.apk", "abc"),
         {},
         {true, "https://cdn.example/m.apk", "<qr>https://cdn.example/m.apk</qr>", "3.1.0", "abc"}},
        {"an md5 cut between characters, not bytes",
         release("https://cdn.example/m.apk", "ééééééééé"),
         {},
         {true, "https://cdn.example/m.apk", "<qr>https://cdn.example/m.apk</qr>", "3.1.0", "éééééééé"}},
        {"a url of spaces is no release",
         release("   ", "0123456789"),
         {},
         {true, std::string(kPage), "<qr>" + std::string(kPage) + "</qr>", "", ""}},
        {"no release", std::nullopt, {}, {true, std::string(kPage), "<qr>" + std::string(kPage) + "</qr>", "", ""}},
        {"a release that cannot be drawn",
         release("https://cdn.example/m.apk", "0123456789"),
         {"https://cdn.example/m.apk"},
         {true, std::string(kPage), "<qr>" + std::string(kPage) + "</qr>", "", ""}},
        {"nothing can be drawn", std::nullopt, {std::string(kPage)}, {}},
    };
    for (const Case& c : cases) {
        const auto info = server_app_install_info(c.release, "https://cloud.example/api/v1///", qr_refusing(c.refused));
        EXPECT_EQ(info.available, c.expected.available) << c.what;
        EXPECT_EQ(info.url, c.expected.url) << c.what;
        EXPECT_EQ(info.qr_svg, c.expected.qr_svg) << c.what;
        EXPECT_EQ(info.version, c.expected.version) << c.what;
        EXPECT_EQ(info.md5_short, c.expected.md5_short) << c.what;
    }
}

constexpr auto kEntries = commands::sorted_entries({
    {"server_app_install_info", commands::CommandKind::Asynchronous, &server_app_install_info_command},
});

class ServerInstallInfoCommand : public session::testing::CloudCommandTest {
protected:
    nlohmann::ordered_json info(std::string_view language = "zh-CN") {
        const auto answer = call(kEntries, "server_app_install_info",
                                 R"({"args":{"language":")" + std::string(language) + R"("}})");
        EXPECT_TRUE(answer.first) << answer.second;
        return nlohmann::ordered_json::parse(answer.second, nullptr, false);
    }
};

TEST_F(ServerInstallInfoCommand, AnswersTheNewestMobileRelease) {
    const auto answer = info();
    std::vector<std::string> keys;
    for (const auto& [key, value] : answer.items()) keys.push_back(key);
    EXPECT_THAT(keys, ::testing::ElementsAre("available", "url", "qrSvg", "version", "md5Short"));
    EXPECT_EQ(answer["available"], true);
    EXPECT_EQ(answer["url"], service.origin() + "/downloads/mobile.apk");
    EXPECT_THAT(answer["qrSvg"].get<std::string>(), ::testing::StartsWith("<svg"));
    EXPECT_EQ(answer["version"], "3.1.0");
    EXPECT_EQ(answer["md5Short"], "01234567");
    const auto asked = service.requests_to("/client-version");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_THAT(asked[0].target, ::testing::HasSubstr("tag=mobile"));
}

TEST_F(ServerInstallInfoCommand, ACloudFailureFallsBackToTheDownloadPage) {
    struct Case {
        const char* what;
        vokta::testing::CloudAnswer answer;
        std::size_t session_events;
    };
    const Case cases[] = {
        {"a server error", {.status = 500, .body = R"({"error":{"code":"internal"}})"}, 0},
        {"a replaced session", {.status = 401, .body = R"({"error":{"code":"desktop_session_replaced"}})"}, 1},
        {"no release", {.body = R"({"version":null})"}, 0},
    };
    std::size_t events = 0;
    for (const Case& c : cases) {
        service.script("GET", "/client-version", c.answer);
        const auto answer = info();
        EXPECT_EQ(answer["available"], true) << c.what;
        EXPECT_EQ(answer["url"], service.origin() + "/d/mobile/") << c.what;
        EXPECT_EQ(answer["version"], "") << c.what;
        EXPECT_EQ(answer["md5Short"], "") << c.what;
        events += c.session_events;
        EXPECT_EQ(session_events().size(), events) << c.what;
    }
}

}  // namespace
}  // namespace vokta::lan_upload
