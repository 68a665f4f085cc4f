// Uploads into the base-map inbox: over "/api/upload" on a real socket, admitted by token or by
// the trusted phone's secret, and the bridge route's images.
#include "desktop/lan/services/image_ingest.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "core/api/session.hpp"
#include "core/basemaps/endpoints.hpp"
#include "core/basemaps/test_images.hpp"
#include "desktop/account/session/cloud_call.hpp"
#include "desktop/account/session/cloud_command_test_support.hpp"
#include "desktop/lan/services/lan_server_routes.hpp"
#include "desktop/lan/services/lan_server_test_support.hpp"

namespace vokta::lan_upload {
namespace {

using testing::LanServerTest;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

constexpr std::string_view kSecret = "phone-secret-0123456789abcdef";

class LanUpload : public LanServerTest {
protected:
    std::vector<std::string> upload_events() {
        std::vector<std::string> out;
        for (const auto& event : events_named(kLanUploadEvent)) out.push_back(event.payload);
        return out;
    }
};

TEST_F(LanUpload, IsAdmittedByALiveTokenOrTheTrustedPhonesSecret) {
    phone->set(std::string(kSecret));
    const std::string expired = new_session(TokenKind::upload);
    const std::string wrong_secret = std::string(kSecret.size(), 'x');
    struct Case {
        const char* label;
        std::string query;
        unsigned status;
        const char* source;  // "" when refused
        std::string event_token;
    };
    // The expired token is made first, so that it alone has passed its 900 s.
    clock.advance(899s);
    const std::string live = new_session(TokenKind::upload);
    clock.advance(1s);
    const Case cases[] = {
        {"a live token with a wrong secret", "t=" + live + "&s=" + wrong_secret, 200, "mobile_qr", live},
        {"an expired token with the right secret", "t=" + expired + "&s=" + std::string(kSecret), 200, "mobile_app",
         ""},
        {"the secret alone", "s=" + std::string(kSecret), 200, "mobile_app", ""},
        {"neither", "name=a.png", 401, "", ""},
        {"an empty secret", "s=", 401, "", ""},
        {"a wrong secret of the same length", "s=" + wrong_secret, 401, "", ""},
        {"the secret's prefix", "s=" + std::string(kSecret.substr(0, 10)), 401, "", ""},
        {"an upload token in s", "s=" + live, 401, "", ""},
    };
    for (const Case& c : cases) {
        const std::size_t calls = uploader->calls().size();
        const std::size_t seen = upload_events().size();
        const auto answer = request("POST", "/api/upload?" + c.query, "png-bytes");
        ASSERT_TRUE(answer) << c.label;
        EXPECT_EQ(answer->status, c.status) << c.label;
        EXPECT_EQ(answer->header("Content-Type"), "application/json") << c.label;
        if (c.status == 401) {
            EXPECT_EQ(answer->body, R"({"ok":false,"code":"lan_token_invalid"})") << c.label;
            EXPECT_EQ(upload_events().size(), seen) << c.label << ": no event";
            EXPECT_EQ(uploader->calls().size(), calls) << c.label;
            continue;
        }
        ASSERT_EQ(uploader->calls().size(), calls + 1) << c.label;
        EXPECT_EQ(uploader->calls().back().source, c.source) << c.label;
        const auto seen_events = upload_events();
        ASSERT_EQ(seen_events.size(), seen + 2) << c.label;
        EXPECT_EQ(json::parse(seen_events[seen])->at("token"), c.event_token) << c.label;
        EXPECT_EQ(json::parse(seen_events[seen + 1])->at("phase"), "done") << c.label;
    }
    phone->set(std::nullopt);
    EXPECT_EQ(request("POST", "/api/upload?s=" + std::string(kSecret), "png")->status, 401) << "no trusted phone";
}

TEST_F(LanUpload, ReportsUploadingThenDoneWithTheBaseMap) {
    const std::string token = new_session(TokenKind::upload);
    const auto answer = request("POST", "/api/upload?t=" + token + "&name=%E6%88%AA%E5%9B%BE+1.png", "png-bytes");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, R"({"ok":true,"id":"bm-1"})");
    const auto seen_events = upload_events();
    ASSERT_EQ(seen_events.size(), 2u);
    EXPECT_EQ(seen_events[0], R"({"phase":"uploading","token":")" + token + R"(","filename":"截图 1.png"})");
    const auto done = json::parse(seen_events[1]);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->at("phase"), "done");
    EXPECT_EQ(done->at("filename"), "截图 1.png");
    EXPECT_EQ(done->at("basemap").at("id"), "bm-1");
    EXPECT_EQ(done->at("basemap").at("originalFilename"), "截图 1.png");
    EXPECT_FALSE(done->contains("code"));
}

TEST_F(LanUpload, TheNameAndTheLanguageComeFromTheRequest) {
    const std::string token = new_session(TokenKind::upload);
    struct Case {
        const char* label;
        std::string query;
        std::string headers;
        const char* filename;
        const char* language;
    };
    const Case cases[] = {
        {"no name, no language", "", "", "screenshot.jpg", "en-US"},
        {"an empty name", "&name=", "", "", "en-US"},
        {"Chinese second at a lower weight", "&name=a.png", "Accept-Language: fr-FR,fr;q=0.9,zh;q=0.5\r\n", "a.png",
         "zh-CN"},
        {"en-US in capitals", "", "Accept-Language: EN-US\r\n", "screenshot.jpg", "en-US"},
        {"a header name in lower case", "", "accept-language: ZH-tw\r\n", "screenshot.jpg", "zh-CN"},
    };
    for (const Case& c : cases) {
        const auto answer = request("POST", "/api/upload?t=" + token + c.query, "bytes", c.headers);
        ASSERT_TRUE(answer) << c.label;
        EXPECT_EQ(answer->status, 200) << c.label;
        EXPECT_EQ(uploader->calls().back().filename, c.filename) << c.label;
        EXPECT_EQ(uploader->calls().back().language, c.language) << c.label;
    }
}

TEST_F(LanUpload, ABodyOfThirtyMebibytesIsTakenAndOneByteMoreRefused) {
    const std::string token = new_session(TokenKind::upload);
    struct Case {
        std::size_t size;
        bool declared;  // with a Content-Length, or chunked
        unsigned status;
    };
    const Case cases[] = {
        {kUploadBodyLimit, true, 200},
        {kUploadBodyLimit + 1, true, 400},
        {kUploadBodyLimit, false, 200},
        {kUploadBodyLimit + 1, false, 400},
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.size) + (c.declared ? " declared" : " chunked");
        const std::size_t calls = uploader->calls().size();
        const std::size_t seen = upload_events().size();
        testing::RawClient client(port);
        const std::string body(c.size, 'x');
        if (c.declared) {
            client.send(head("POST", "/api/upload?t=" + token, c.size));
            client.send(body);
        } else {
            client.send("POST /api/upload?t=" + token + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
            for (std::size_t at = 0; at < body.size(); at += 1 << 20) {
                const std::size_t piece = std::min<std::size_t>(1 << 20, body.size() - at);
                std::ostringstream size;
                size << std::hex << piece;
                client.send(size.str() + "\r\n" + body.substr(at, piece) + "\r\n");
            }
            client.send("0\r\n\r\n");
        }
        const auto answer = client.answer();
        ASSERT_TRUE(answer) << label;
        EXPECT_EQ(answer->status, c.status) << label;
        const auto seen_events = upload_events();
        ASSERT_EQ(seen_events.size(), seen + 2) << label;
        EXPECT_EQ(json::parse(seen_events[seen])->at("phase"), "uploading") << label;
        if (c.status == 200) {
            ASSERT_EQ(uploader->calls().size(), calls + 1) << label;
            EXPECT_EQ(uploader->calls().back().size, kUploadBodyLimit) << label;
        } else {
            EXPECT_EQ(uploader->calls().size(), calls) << label;
            EXPECT_EQ(answer->body, R"({"ok":false,"code":"basemap_too_large"})") << label;
            EXPECT_EQ(seen_events[seen + 1],
                      R"({"phase":"error","token":")" + token + R"(","code":"basemap_too_large"})")
                << label;
        }
    }
}

TEST_F(LanUpload, ACloudErrorIsAnsweredAsValidJson) {
    const std::string token = new_session(TokenKind::upload);
    struct Case {
        std::string code;
        std::string body;
    };
    const Case cases[] = {
        {"basemap_too_large", R"({"ok":false,"code":"basemap_too_large"})"},
        {"bad\"code\n\x01", R"({"ok":false,"code":"bad\"code\n\u0001"})"},
        {"desktop_session_replaced", R"({"ok":false,"code":"desktop_session_replaced"})"},
    };
    for (const Case& c : cases) {
        uploader->error_code = c.code;
        const auto answer = request("POST", "/api/upload?t=" + token, "bytes");
        ASSERT_TRUE(answer) << c.code;
        EXPECT_EQ(answer->status, 400) << c.code;
        EXPECT_EQ(answer->body, c.body) << c.code;
        const auto parsed = json::parse(answer->body);
        ASSERT_TRUE(parsed) << c.code;
        EXPECT_EQ(parsed->at("code"), c.code);
        EXPECT_EQ(json::parse(upload_events().back())->at("code"), c.code);
    }
    const auto replaced = events_named(session::kSessionEvent);
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].payload, session::kSessionReplacedPayload);
}

TEST(UsbImageIngest, ReportsThroughTheEventsWithAnEmptyToken) {
    std::vector<std::string> events;
    IngestServices services;
    services.emit = [&](std::string_view name, std::string payload) {
        EXPECT_TRUE(name == kLanUploadEvent || name == session::kSessionEvent) << name;
        events.push_back(std::move(payload));
    };
    ingest_usb_image(services, "vokta-usb.png", "bytes", "en-US");
    EXPECT_THAT(
        events,
        ElementsAre(R"({"phase":"uploading","token":"","filename":"vokta-usb.png"})",
                    R"({"phase":"error","token":"","filename":"vokta-usb.png","code":"basemap_upload_failed"})"));

    events.clear();
    testing::FakeUploader uploader;
    services.upload_basemap = [&](const std::string& bytes, std::string_view name, std::string_view source,
                                  std::string_view language) { return uploader.upload(bytes, name, source, language); };
    ingest_usb_image(services, "vokta-usb.jpg", "bytes", "en-US");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(json::parse(events[1])->at("basemap").at("id"), "bm-1");
    EXPECT_EQ(uploader.calls().back().source, "mobile_app");

    events.clear();
    uploader.error_code = "desktop_session_replaced";
    ingest_usb_image(services, "vokta-usb.jpg", "bytes", "en-US");
    EXPECT_THAT(
        events,
        ElementsAre(::testing::HasSubstr("uploading"), std::string(session::kSessionReplacedPayload),
                    R"({"phase":"error","token":"","filename":"vokta-usb.jpg","code":"desktop_session_replaced"})"));
}

// The route end to end: the phone's PNG through the cloud client into the cloud double.
class LanUploadToTheCloud : public session::testing::CloudCommandTest {};

TEST_F(LanUploadToTheCloud, APhoneScreenshotBecomesABaseMap) {
    service.add_user_session("u-token", "u-secret", "ann");
    keyring.preload(core::api::session::kUserKey, core::api::stored_form(secret("u-token", "u-secret", "s-1")));
    auto& cloud = client();
    auto state = std::make_shared<LanUploadState>();
    std::mutex mutex;
    std::vector<std::string> events;
    ServerServices services;
    services.emit = [&](std::string_view name, std::string payload) {
        const std::scoped_lock lock(mutex);
        if (name == kLanUploadEvent) events.push_back(std::move(payload));
    };
    services.upload_basemap = [&cloud](const std::string& bytes, std::string_view filename, std::string_view source,
                                       std::string_view language) {
        return core::basemaps::upload_basemap(cloud, language, bytes, filename, source);
    };
    LanServer server(state, std::move(services));
    const auto port = server.start(0, "127.0.0.1");
    ASSERT_TRUE(port) << port.error();
    state->add_token(TokenKind::upload, "0123456789abcdef0123456789abcdef", std::chrono::steady_clock::now());

    namespace images = core::basemaps::testing;
    const std::string png = images::png_file(4, 3, images::solid(4, 3, {10, 20, 30, 255}));
    testing::RawClient phone(*port);
    phone.send(
        testing::request_head("POST", "/api/upload?t=0123456789abcdef0123456789abcdef&name=shot.png", png.size()));
    phone.send(png);
    const auto answer = phone.answer(std::chrono::seconds(30));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
    const std::scoped_lock lock(mutex);
    ASSERT_EQ(events.size(), 2u);
    const auto done = json::parse(events[1]);
    EXPECT_EQ(done->at("phase"), "done");
    const auto sessions = service.requests_to("/basemaps/upload-sessions");
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_THAT(sessions[0].body, ::testing::HasSubstr("\"mobile_qr\""));
    EXPECT_EQ(json::parse(answer->body)->at("id"), done->at("basemap").at("id"));
    EXPECT_TRUE(service.violations().empty());
}

}  // namespace
}  // namespace vokta::lan_upload
