// The feedback log upload against the cloud service double and its presigned storage: what each
// of the three exchanges carries, and where the upload stops when one of them fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/api/account.hpp"
#include "core/api/cloud_test_support.hpp"
#include "core/api/drivers.hpp"
#include "core/api/feedback.hpp"
#include "core/api/session.hpp"

namespace vokta::core::api {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::kLanguage;
using vokta::testing::CloudAnswer;

const FeedbackLogMeta kMeta{
    .tag = "usb-diagnose", .title = "No touch", .description = "taps are lost", .device_key = "", .session_id = ""};

class Feedback : public testing::CloudTest {
protected:
    // The upload session's answer, naming a storage path of the test's choice.
    void session_answer(std::string upload) {
        service.script("POST", "/feedback/logs/upload-sessions",
                       {.body = R"({"upload":)" + upload + R"(,"objectKey":"logs/k1"})"});
    }
    std::string storage(std::string_view path) const { return service.origin() + std::string(path); }
    std::size_t api_posts() const { return service.requests_to("/feedback/logs").size(); }
};

TEST_F(Feedback, NothingToUploadSendsNothing) {
    auto client = make_client(std::nullopt, unreachable_base_url());
    const auto result = client::upload_feedback_log(*client, "", "log.zip", kMeta, kLanguage);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), client_error("nothing_to_upload"));
    EXPECT_THAT(service.requests(), IsEmpty());
}

TEST_F(Feedback, BothApiRequestsCarryTheSessionAndItsSignatureTheStorageNeither) {
    struct Case {
        const char* name;
        std::optional<Secret> anonymous;
        std::optional<Secret> user;
        std::optional<std::string> authorization;
    };
    const Case cases[] = {
        {"no session", std::nullopt, std::nullopt, std::nullopt},
        {"anonymous", secret("a-token", "a-secret"), std::nullopt, "Anonymous a-token"},
        {"user", secret("a-token", "a-secret"), secret("u-token", "u-secret"), "Token u-token"},
    };
    const std::string bundle(1024, 'z');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vokta::testing::CloudService own;
        testing::FakeKeyring own_keyring;
        if (c.anonymous) {
            own.add_anonymous_session(c.anonymous->token, c.anonymous->signing_secret, "anon-1");
            own_keyring.preload(session::kAnonymousKey, stored_form(*c.anonymous));
        }
        if (c.user) {
            own.add_user_session(c.user->token, c.user->signing_secret, "ann");
            own_keyring.preload(session::kUserKey, stored_form(*c.user));
        }
        ApiConfig config = ApiConfig::defaults();
        config.base_url = own.base_url();
        auto client = ApiClient::create(std::move(config), own_keyring.store());

        const auto uploaded = client::upload_feedback_log(*client, bundle, "log.zip", kMeta, kLanguage);
        ASSERT_TRUE(uploaded) << to_string(uploaded.error());
        EXPECT_TRUE(uploaded->id);
        EXPECT_THAT(uploaded->object_key, EndsWith("/log.zip"));

        const auto seen = own.requests();
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].path, "/feedback/logs/upload-sessions");
        EXPECT_EQ(seen[0].body, R"({"tag":"usb-diagnose","filename":"log.zip","sizeBytes":1024})");
        EXPECT_EQ(seen[1].method, "PUT");
        EXPECT_EQ(seen[1].body, bundle);
        EXPECT_THAT(seen[1].api_header_names(), ElementsAre("Accept", "Content-Type"));
        EXPECT_EQ(seen[1].header("Content-Type"), "application/zip");
        EXPECT_EQ(seen[2].path, "/feedback/logs");
        for (const auto* api : {&seen[0], &seen[2]}) {
            EXPECT_EQ(api->header("Authorization"), c.authorization);
            EXPECT_EQ(api->is_signed(), c.authorization.has_value());
        }
        EXPECT_THAT(own.violations(), IsEmpty());
    }
}

TEST_F(Feedback, TheReportNamesThePhoneOnlyWhenThereIsOne) {
    struct Case {
        std::optional<FeedbackDeviceInfo> phone;
        std::string tail;
    };
    const Case cases[] = {
        {std::nullopt, R"("deviceKey":"","sessionId":""})"},
        {FeedbackDeviceInfo{.brand = "Pixel", .model = "8", .app_version = "1.2"},
         R"("deviceKey":"","sessionId":"","phone":{"brand":"Pixel","model":"8","appVersion":"1.2"}})"},
        {FeedbackDeviceInfo{.brand = "B", .model = "M", .android_api = 34, .app_version = "v"},
         R"("phone":{"brand":"B","model":"M","androidApi":34,"appVersion":"v"}})"},
    };
    auto client = make_client();
    for (const Case& c : cases) {
        FeedbackLogMeta meta = kMeta;
        meta.phone = c.phone;
        ASSERT_TRUE(client::upload_feedback_log(*client, "zip", "a.zip", meta, kLanguage));
        const std::string body = service.requests_to("/feedback/logs").back().body;
        EXPECT_THAT(body,
                    ::testing::StartsWith(
                        R"({"tag":"usb-diagnose","title":"No touch","description":"taps are lost","objectKey":")"));
        EXPECT_THAT(body, EndsWith(c.tail));
    }
}

TEST_F(Feedback, TheDescriptorDecidesMethodAndHeaders) {
    auto client = make_client();
    session_answer(R"({"url":")" + storage("/storage/plain") + R"("})");
    service.script("PUT", "/storage/plain", {.status = 200});
    service.script("POST", "/feedback/logs", {.body = "{}"});
    const auto plain = client::upload_feedback_log(*client, "zip", "a.zip", kMeta, kLanguage);
    ASSERT_TRUE(plain) << to_string(plain.error());
    EXPECT_EQ(*plain, (UploadedLog{.id = std::nullopt, .object_key = "logs/k1"}));
    const auto put = service.requests_to("/storage/plain");
    ASSERT_EQ(put.size(), 1u);
    EXPECT_EQ(put[0].method, "PUT");
    EXPECT_THAT(put[0].api_header_names(), ElementsAre("Accept"));

    session_answer(R"({"method":"POST","url":")" + storage("/storage/typed") +
                   R"(","headers":{"x-b":"2","Content-Type":"application/x-zip","X-A":"1"}})");
    service.script("POST", "/storage/typed", {.status = 204});
    service.script("POST", "/feedback/logs", {.body = R"({"id":7})"});
    const auto posted = client::upload_feedback_log(*client, "zip", "a.zip", kMeta, kLanguage);
    ASSERT_TRUE(posted) << to_string(posted.error());
    EXPECT_EQ(posted->id, 7);
    const auto typed = service.requests_to("/storage/typed");
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_THAT(typed[0].api_header_names(), ElementsAre("Accept", "Content-Type", "X-A", "x-b"));
    EXPECT_EQ(typed[0].header("Content-Type"), "application/x-zip");
}

TEST_F(Feedback, AFailedStorageUploadIsUploadFailedAndRegistersNothing) {
    auto client = make_client();
    session_answer(R"({"url":")" + storage("/storage/feedback/unknown") + R"("})");
    const auto refused = client::upload_feedback_log(*client, "zip", "a.zip", kMeta, kLanguage);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "upload_failed");
    EXPECT_EQ(refused.error().status, 403);
    EXPECT_EQ(refused.error().message, "AccessDenied");
    EXPECT_EQ(api_posts(), 0u);

    // Plain http is for loopback hosts only: the bytes never leave.
    session_answer(R"({"url":"http://storage.example.test/put?sig=secret"})");
    const auto insecure = client::upload_feedback_log(*client, "zip", "a.zip", kMeta, kLanguage);
    ASSERT_FALSE(insecure);
    EXPECT_EQ(insecure.error().code, "upload_failed");
    EXPECT_FALSE(insecure.error().status);
    EXPECT_THAT(insecure.error().message.value_or(""), ::testing::Not(HasSubstr("secret")));
    EXPECT_EQ(api_posts(), 0u);
}

TEST_F(Feedback, AnswersThatDoNotDecodeStopTheUpload) {
    struct Case {
        std::string session;  // the upload session's answer
        std::string created;  // the registration's answer, when the bytes are sent
        std::string error_text;
        bool bytes_sent;
    };
    const std::string url = storage("/storage/ok");
    const Case cases[] = {
        {R"({"upload":{"url":")" + url + R"("}})", "", "objectKey", false},
        {R"({"upload":{"url":")" + url + R"("},"objectKey":null})", "", "", false},
        {R"({"upload":{"method":"PUT"},"objectKey":"k"})", "", "url", false},
        {R"({"upload":{"url":")" + url + R"(","headers":{"a":1}},"objectKey":"k"})", "", "", false},
        {R"({"upload":"x","objectKey":"k"})", "", "struct UploadDescriptor", false},
        {R"("x")", "", "struct LogUploadSession", false},
        {R"({"upload":{"url":")" + url + R"("},"objectKey":"k"})", R"({"id":"12"})", "", true},
        {R"({"upload":{"url":")" + url + R"("},"objectKey":"k"})", R"({"id":1.5})", "", true},
        {R"({"upload":{"url":")" + url + R"("},"objectKey":"k"})", R"({"id":9223372036854775808})", "", true},
        {R"({"upload":{"url":")" + url + R"("},"objectKey":"k"})", R"("done")", "struct LogCreatedResponse", true},
    };
    auto client = make_client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.session + " / " + c.created);
        const std::size_t puts_before = service.requests_to("/storage/ok").size();
        service.script("POST", "/feedback/logs/upload-sessions", {.body = c.session});
        if (c.bytes_sent) {
            service.script("PUT", "/storage/ok", {.status = 200});
            service.script("POST", "/feedback/logs", {.body = c.created});
        }
        const auto result = client::upload_feedback_log(*client, "zip", "a.zip", kMeta, kLanguage);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, "invalid_response");
        EXPECT_THAT(result.error().message.value_or(""), HasSubstr(c.error_text));
        EXPECT_EQ(service.requests_to("/storage/ok").size() - puts_before, c.bytes_sent ? 1u : 0u);
    }
}

TEST_F(Feedback, ARefusedApiRequestIsReturnedUnchanged) {
    auto client = make_client();
    service.script("POST", "/feedback/logs/upload-sessions",
                   {.status = 429, .body = R"({"error":{"code":"too_many_uploads","traceId":"t"}})"});
    const auto result = client::upload_feedback_log(*client, "zip", "a.zip", kMeta, kLanguage);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "too_many_uploads");
    EXPECT_EQ(result.error().status, 429);
    EXPECT_EQ(result.error().trace_id, "t");
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(Feedback, UploadsRunAlongsideEachOtherAndAPasswordChange) {
    service.add_user("ann", "old");
    service.add_user_session("u-token", "u-secret", "ann");
    keyring.preload(session::kUserKey, stored_form(secret("u-token", "u-secret")));
    auto client = make_client();
    std::vector<ApiResult<UploadedLog>> uploads(4);
    std::optional<ApiResult<SessionIdentity>> changed;
    std::optional<ApiResult<RejectedFetch>> rejected;
    {
        std::vector<std::jthread> workers;
        for (auto& upload : uploads) {
            workers.emplace_back(
                [&] { upload = client::upload_feedback_log(*client, "zip", "a.zip", kMeta, kLanguage); });
        }
        workers.emplace_back([&] { changed = client::change_password(*client, "old", "new", kLanguage); });
        workers.emplace_back([&] { rejected = client::fetch_rejected_devices(*client, ""); });
    }
    ASSERT_TRUE(changed && *changed) << to_string(changed->error());
    ASSERT_TRUE(rejected && *rejected);
    for (const auto& upload : uploads) {
        // An upload that took the old session before the change may be refused with it; every
        // other one stores its bytes and registers its report.
        if (!upload) {
            EXPECT_EQ(upload.error().code, "invalid_token");
            continue;
        }
        EXPECT_TRUE(upload->id);
    }
}

}  // namespace
}  // namespace vokta::core::api
