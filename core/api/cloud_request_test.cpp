// Requests through the real agent against the cloud service double.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "common/log/testing.hpp"
#include "core/api/bootstrap.hpp"
#include "core/api/cloud_test_support.hpp"
#include "core/api/paged.hpp"
#include "core/api/request.hpp"
#include "core/api/session.hpp"

namespace vokta::core::api {
namespace {

using testing::kLanguage;
using vokta::testing::CloudAnswer;
using ::testing::ElementsAre;

class CloudRequest : public testing::CloudTest {
protected:
    void SetUp() override {
        service.add_user_session("u-token", "u-secret", "ann");
        service.add_anonymous_session("a-token", "a-secret", "anon-1");
    }
    const Secret user = secret("u-token", "u-secret", "s-1");
    const Secret anonymous = secret("a-token", "a-secret", "anon-1");
};

TEST_F(CloudRequest, SendsTheApiHeadersInTheirOrder) {
    auto client = make_client();
    ASSERT_TRUE(client::send_request(*client, "POST", "/profiles/p1/runtime-config", R"({"a":1})", AuthMode::User,
                                     &user, false, kLanguage));
    ASSERT_TRUE(client::send_request(*client, "GET", "/profiles", {}, AuthMode::None, &user, false, kLanguage));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_THAT(requests[0].api_header_names(),
                ElementsAre("Accept", "Accept-Language", "X-Vokta-Client-Version", "X-Vokta-Client-Info",
                            "Content-Type", "Authorization", "X-Vokta-Timestamp", "X-Vokta-Nonce",
                            "X-Vokta-Body-SHA256", "X-Vokta-Signature"));
    EXPECT_EQ(requests[0].header("Authorization"), "Token u-token");
    EXPECT_EQ(requests[0].header("User-Agent"), "Vokta/" + ApiConfig::defaults().app_version);
    EXPECT_THAT(requests[1].api_header_names(),
                ElementsAre("Accept", "Accept-Language", "X-Vokta-Client-Version", "X-Vokta-Client-Info"))
        << "no body, and AuthMode None sends no Authorization even with a credential";
}

TEST_F(CloudRequest, ALanguageTagCannotAddHeaders) {
    auto client = make_client();
    ASSERT_TRUE(client::send_request(*client, "GET", "/profiles/p1/runtime-config", {}, AuthMode::User, &user, false,
                                     "en\r\nX-Evil: 1"));
    const auto last = service.requests().back();
    EXPECT_EQ(last.header("Accept-Language"), "enX-Evil: 1");
    EXPECT_FALSE(last.header("X-Evil"));
}

TEST_F(CloudRequest, SignsSignatureBoundPathsOnlyWhenASessionGoesWithThem) {
    auto client = make_client();
    struct Case {
        std::string path;
        AuthMode mode;
        const Secret* credential;
        bool signed_;
    };
    const Case cases[] = {
        {"/profiles/p%2F1/runtime-config", AuthMode::User, &user, true},
        {"/profiles/p1/runtime-config/", AuthMode::User, &user, true},
        {"/profiles/p1/runtime-config?version=2", AuthMode::Anonymous, &anonymous, true},
        {"/profiles/p1/runtime-config", AuthMode::None, nullptr, false},
        {"/profiles", AuthMode::User, &user, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(client::send_request(*client, "GET", c.path, {}, c.mode, c.credential, false, kLanguage)) << c.path;
        const auto last = service.requests().back();
        EXPECT_EQ(last.is_signed(), c.signed_) << c.path;
        EXPECT_EQ(last.header("Authorization").has_value(), c.credential != nullptr) << c.path;
    }
}

TEST_F(CloudRequest, AForcedSignatureWithoutASessionSendsNothing) {
    auto client = make_client();
    const auto result = client::send_request(*client, "POST", "/auth/anonymous", "{}", AuthMode::Anonymous, nullptr,
                                             true, kLanguage);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), client_error("missing_signing_secret"));
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(CloudRequest, MapsErrorAnswersFromTheWire) {
    auto client = make_client();
    const std::string html = "<html><body>" + std::string(300, 'x') + "</body></html>";
    struct Case {
        const char* name;
        CloudAnswer answer;
        std::string code;
        std::optional<std::uint16_t> status;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"401 envelope",
         {.status = 401, .body = R"({"error":{"code":"not_authenticated"}})"},
         "not_authenticated",
         401,
         std::nullopt},
        {"402 empty", {.status = 402}, "bad_request", 402, ""},
        {"503 text", {.status = 503, .body = "maintenance"}, "server_error", 503, "maintenance"},
        {"404 html",
         {.status = 404, .headers = {{"Content-Type", "text/html"}}, .body = html},
         "not_found",
         404,
         html.substr(0, 200) + "\u2026"},
        {"gzip envelope",
         {.status = 409, .body = R"({"error":{"code":"version_conflict","traceId":"t"}})", .gzip = true},
         "version_conflict",
         409,
         std::nullopt},
        {"body over 10 MiB",
         {.status = 200, .body = std::string(kMaxApiBody + 1, 'a')},
         "invalid_response",
         std::nullopt,
         "read body: the body is larger than 10485760 bytes"},
    };
    for (const Case& c : cases) {
        service.script("GET", "/auth/me", c.answer);
        const auto result = client::send_request(*client, "GET", "/auth/me", {}, AuthMode::User, &user, false,
                                                 kLanguage);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().code, c.code) << c.name;
        EXPECT_EQ(result.error().status, c.status) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
    }
}

TEST_F(CloudRequest, ASuccessIsAnyFinalStatusBelow400AndGzipIsDecoded) {
    auto client = make_client();
    service.script("GET", "/auth/me", {.status = 200, .body = R"({"error":{"code":"x"}})", .gzip = true});
    EXPECT_EQ(client::send_request(*client, "GET", "/auth/me", {}, AuthMode::User, &user, false, kLanguage),
              R"({"error":{"code":"x"}})");
    service.script("GET", "/auth/me", {.status = 304});
    EXPECT_EQ(client::send_request(*client, "GET", "/auth/me", {}, AuthMode::User, &user, false, kLanguage), "");
    service.script("GET", "/auth/me", {.status = 200, .body = "caf\xc3"});
    EXPECT_EQ(client::send_request(*client, "GET", "/auth/me", {}, AuthMode::User, &user, false, kLanguage),
              "caf\uFFFD");
}

TEST_F(CloudRequest, ASessionReplacedElsewhereForgetsOnlyTheUserSession) {
    keyring.preload(session::kUserKey, stored_form(user));
    keyring.preload(session::kAnonymousKey, stored_form(anonymous));
    auto client = make_client();
    service.script("GET", "/profiles", {.status = 409, .body = R"({"error":{"code":"desktop_session_replaced"}})"});
    const auto result = client::send_request(*client, "GET", "/profiles", {}, AuthMode::User, &user, false, kLanguage);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "desktop_session_replaced");
    EXPECT_FALSE(keyring.stored(session::kUserKey));
    EXPECT_TRUE(keyring.stored(session::kAnonymousKey));
    client->with_state([&](const ApiClientState& state) {
        EXPECT_FALSE(state.user);
        EXPECT_EQ(state.anonymous, anonymous);
    });
}

TEST_F(CloudRequest, FollowsRedirectsWithoutTakingTheSessionToAnotherOrigin) {
    vokta::testing::CloudService elsewhere;
    elsewhere.script("GET", "/landing", {.status = 200, .body = "there"});
    auto client = make_client();
    service.script("GET", "/profiles/p1/runtime-config",
                   {.status = 302, .headers = {{"Location", service.base_url() + "/hop"}}});
    service.script("GET", "/hop", {.status = 307, .headers = {{"Location", elsewhere.base_url() + "/landing"}}});
    EXPECT_EQ(client::send_request(*client, "GET", "/profiles/p1/runtime-config", {}, AuthMode::User, &user, false,
                                   kLanguage),
              "there");
    const auto hop = service.requests_to("/hop");
    ASSERT_EQ(hop.size(), 1u);
    EXPECT_EQ(hop[0].header("Authorization"), "Token u-token") << "same origin keeps it";
    EXPECT_FALSE(hop[0].is_signed()) << "the signature covers the first path only";
    const auto landing = elsewhere.requests_to("/landing");
    ASSERT_EQ(landing.size(), 1u);
    EXPECT_FALSE(landing[0].header("Authorization"));
    EXPECT_FALSE(landing[0].is_signed());
    EXPECT_FALSE(landing[0].header("X-Vokta-Nonce"));
    EXPECT_THAT(elsewhere.violations(), ::testing::IsEmpty());
}

TEST_F(CloudRequest, RefusesRedirectsItMayNotFollow) {
    auto client = make_client();
    struct Case {
        const char* name;
        std::string location;
        std::string text;
    };
    const Case cases[] = {
        {"plain http to another machine", "http://cloud.example.test/x?token=t",
         "redirect to http://cloud.example.test/x refused"},
        {"another scheme", "ftp://cloud.example.test/x", "refused"},
    };
    for (const Case& c : cases) {
        service.script("GET", "/auth/me", {.status = 301, .headers = {{"Location", c.location}}});
        const auto result = client::send_request(*client, "GET", "/auth/me", {}, AuthMode::User, &user, false,
                                                 kLanguage);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().code, "network_error") << c.name;
        EXPECT_THAT(*result.error().message, ::testing::HasSubstr(c.text)) << c.name;
        EXPECT_THAT(*result.error().message, ::testing::Not(::testing::HasSubstr("token=")));
    }
    for (int i = 0; i < 6; ++i) {
        service.script("GET", "/auth/me", {.status = 302, .headers = {{"Location", service.base_url() + "/auth/me"}}});
    }
    const auto looping = client::send_request(*client, "GET", "/auth/me", {}, AuthMode::User, &user, false, kLanguage);
    ASSERT_FALSE(looping);
    EXPECT_EQ(looping.error().code, "network_error");
    EXPECT_EQ(service.requests_to("/auth/me").size(), 2u + 6u) << "the first and five redirects";
}

// The start-up calls of a program without the service: one warning for all of them, and a line
// when the service answers again, so that a later outage is warned about once more.
TEST_F(CloudRequest, AnUnreachableServiceIsWarnedAboutOnceUntilItAnswers) {
    auto client = make_client();
    log::testing::CapturedLog captured;
    const auto unanswered = [&](const char* path) {
        service.script("GET", path, {.stall = CloudAnswer::Stall::close});
        const auto result = client::send_request(*client, "GET", path, {}, AuthMode::User, &user, false, kLanguage);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, "network_error");
    };
    const auto warnings = [&] {
        std::vector<std::string> out;
        for (const auto& event : captured.events()) {
            if (event.level >= log::Level::Info) out.push_back(event.message);
        }
        captured.clear();
        return out;
    };
    for (const char* path :
         {"/bootstrap", "/auth/me", "/profile-templates", "/share-codes/redeemed", "/rejected-devices"}) {
        unanswered(path);
    }
    EXPECT_THAT(warnings(), ElementsAre("cloud service unreachable; further requests without an answer are logged at "
                                        "debug until one is answered"));
    ASSERT_TRUE(client::send_request(*client, "GET", "/auth/me", {}, AuthMode::User, &user, false, kLanguage));
    EXPECT_THAT(warnings(), ElementsAre("cloud service answers again"));
    unanswered("/auth/me");
    EXPECT_EQ(warnings().size(), 1u);
}

TEST_F(CloudRequest, SlowAnswersEndInTheTimeOut) {
    AgentSettings settings = agent_settings(ApiConfig::defaults());
    settings.request_timeout = std::chrono::milliseconds(300);
    auto client = make_client(settings);
    service.script("GET", "/auth/me", {.stall = CloudAnswer::Stall::before_head});
    const auto silent = client::send_request(*client, "GET", "/auth/me", {}, AuthMode::User, &user, false, kLanguage);
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().code, "network_error");
    EXPECT_FALSE(silent.error().status);

    service.script("GET", "/auth/me", {.body = std::string(100, 'a'), .stall = CloudAnswer::Stall::after_head});
    const auto halfway = client::send_request(*client, "GET", "/auth/me", {}, AuthMode::User, &user, false, kLanguage);
    ASSERT_FALSE(halfway);
    EXPECT_EQ(halfway.error().code, "invalid_response");
    EXPECT_EQ(halfway.error().message, "read body: timed out reading response");
}

TEST_F(CloudRequest, ARequestWhoseKeptConnectionClosesUnansweredIsNotSentAgain) {
    // A service that reads a request on a kept-alive connection and closes it without an
    // answer may have acted on it: the create or the signed request must not go out twice.
    struct Case {
        const char* method;
        const char* path;
        const char* body;
        const Secret* secret;
    };
    const Case cases[] = {
        {"POST", "/profiles", R"({"name":"p"})", &user},
        {"GET", "/profiles/p1/runtime-config", "", &user},
    };
    for (const Case& c : cases) {
        auto client = make_client();
        // The first request opens the connection and leaves it alive for the second.
        ASSERT_TRUE(client::send_request(*client, "GET", "/auth/me", {}, AuthMode::User, &user, false, kLanguage))
            << c.method;
        const std::size_t before = service.requests_to(c.path).size();
        service.script(c.method, c.path, {.stall = CloudAnswer::Stall::close});
        const auto dropped = client::send_request(*client, c.method, c.path, c.body, AuthMode::User, c.secret, false,
                                                  kLanguage);
        ASSERT_FALSE(dropped) << c.method;
        EXPECT_EQ(dropped.error().code, "network_error") << c.method;
        EXPECT_FALSE(dropped.error().status) << c.method;
        EXPECT_THAT(dropped.error().message.value_or(""), ::testing::HasSubstr("the request was not sent again"))
            << c.method;
        EXPECT_EQ(service.requests_to(c.path).size(), before + 1) << c.method << " sent twice";
    }
}

TEST_F(CloudRequest, ReadsAPagedListInOrderWithOneAuthorisation) {
    auto client = make_client();
    service.set_profiles({"1", "2", "3", "4", "5"}, 2);
    const auto list = client::fetch_all_pages<int>(*client, kLanguage, AuthMode::User, &user, [](int page) {
        return "/profiles?pageSize=100&page=" + std::to_string(page);
    });
    ASSERT_TRUE(list);
    EXPECT_THAT(*list, ElementsAre(1, 2, 3, 4, 5));
    const auto requests = service.requests_to("/profiles");
    ASSERT_EQ(requests.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].target, "/api/v1/profiles?pageSize=100&page=" + std::to_string(i + 1));
        EXPECT_EQ(requests[i].header("Authorization"), "Token u-token");
    }
}

TEST_F(CloudRequest, AFailingOrEndlessListReturnsNoPartOfIt) {
    auto client = make_client();
    auto path = [](int page) { return "/profiles?pageSize=100&page=" + std::to_string(page); };
    service.set_profiles({"1", "2", "3"}, 1);
    service.script("GET", "/profiles", {.status = 200, .body = R"({"results":[1],"next":"2"})"});
    service.script("GET", "/profiles", {.status = 200, .body = R"({"next":null})"});
    const auto broken = client::fetch_all_pages<int>(*client, kLanguage, AuthMode::User, &user, path);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().code, "invalid_response");

    service.set_endless_profiles(true);
    const auto endless = client::fetch_all_pages<int>(*client, kLanguage, AuthMode::User, &user, path);
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error().code, "invalid_response");
    EXPECT_EQ(service.requests_to("/profiles").size(), 2u + client::kMaxPages);
}

TEST_F(CloudRequest, DownloadsWithoutApiHeadersAndOnlyOverHttpsOrLoopback) {
    auto client = make_client();
    service.script("GET", "/file", {.status = 200, .headers = {{"Content-Type", "image/png; q=1"}}, .body = "PNG"});
    const auto file = client::download_bytes(*client, service.origin() + "/file", 1024);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bytes, "PNG");
    EXPECT_EQ(file->content_type, "image/png; q=1");
    const auto seen = service.requests_to("/file");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].header("X-Vokta-Client-Info"));
    EXPECT_EQ(seen[0].header("Accept"), "*/*");

    service.script("GET", "/file", {.status = 403, .body = "denied"});
    const auto denied = client::download_bytes(*client, service.origin() + "/file", 1024);
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().code, "basemap_download_failed");
    EXPECT_EQ(denied.error().status, 403);
    EXPECT_EQ(denied.error().message, "denied");

    const auto plain = client::download_bytes(*client, "http://cdn.example.test/f", 1024);
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().code, "basemap_download_failed");
}

TEST_F(CloudRequest, BootstrapAddsTheServicesSignedPathsToTheDefaults) {
    auto client = make_client();
    service.set_bootstrap(
        R"({"api":{},"security":{"requestSignatureRequiredFor":["/auth/me","/sharing/import","/auth/me"]},"extra":1})");
    const auto first = client::bootstrap(*client, kLanguage);
    ASSERT_TRUE(first);
    auto templates = default_signature_templates();
    templates.push_back("/auth/me");
    client->with_state([&](const ApiClientState& state) { EXPECT_EQ(state.signature_templates, templates); });
    ASSERT_TRUE(client::send_request(*client, "GET", "/auth/me", {}, AuthMode::User, &user, false, kLanguage));
    EXPECT_TRUE(service.requests_to("/auth/me").back().is_signed());

    service.set_bootstrap(R"({"api":{},"security":{}})");
    ASSERT_TRUE(client::bootstrap(*client, kLanguage));
    client->with_state([&](const ApiClientState& state) {
        EXPECT_EQ(state.signature_templates, templates) << "an empty list keeps the last one";
    });
    service.set_bootstrap(R"({"api":{}})");
    const auto broken = client::bootstrap(*client, kLanguage);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().code, "invalid_response");
    EXPECT_FALSE(service.requests_to("/bootstrap").front().header("Authorization"));
    EXPECT_EQ(json::to_string(json::encode(*first)).substr(0, 60),
              R"({"serverTime":null,"environment":null,"api":{"baseUrl":null,)");
}

}  // namespace
}  // namespace vokta::core::api
