// Release lookups against the cloud service double: the answers' shapes, the paths and the
// requests' plain form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "core/api/app_update.hpp"
#include "core/api/cloud_test_support.hpp"
#include "core/api/session.hpp"

namespace vokta::core::api {
namespace {

using ::testing::HasSubstr;
using testing::kLanguage;
using vokta::testing::CloudAnswer;

class AppUpdate : public testing::CloudTest {
protected:
    void answer(std::string method, std::string path, std::string body) {
        service.script(std::move(method), std::move(path),
                       {.headers = {{"Content-Type", "application/json"}}, .body = std::move(body)});
    }
};

constexpr std::string_view kFull =
    R"({"versionName":"2.4.0","force":true,"url":"https://dl.example.test/setup.exe",)"
    R"("size":1048576,"md5":"d41d8cd98f00b204e9800998ecf8427e","contentType":3,"notices":"* fixes"})";

std::string update_with(std::string_view replaced_key, std::string_view value) {
    // kFull with one member's value replaced, or the member dropped when `value` is empty.
    nlohmann::ordered_json info = nlohmann::ordered_json::parse(kFull);
    if (value.empty()) {
        info.erase(std::string(replaced_key));
    } else {
        info[std::string(replaced_key)] = nlohmann::ordered_json::parse(value);
    }
    return R"({"update":)" + info.dump() + "}";
}

TEST_F(AppUpdate, AnswersDecodeIntoAnOfferNothingOrAnInvalidResponse) {
    struct Case {
        std::string body;
        enum { none, offer, invalid } outcome;
        std::string error_text;  // part of the invalid_response message
    };
    const Case cases[] = {
        {R"({"update":null})", Case::none, ""},
        {"{}", Case::none, ""},
        {R"({"update":null,"channel":"beta"})", Case::none, ""},
        {R"({"update":)" + std::string(kFull) + "}", Case::offer, ""},
        {update_with("notices", ""), Case::invalid, "notices"},
        {update_with("notices", "null"), Case::invalid, ""},
        {update_with("size", "0"), Case::offer, ""},
        {update_with("size", "-1"), Case::invalid, ""},
        {update_with("size", "1.5"), Case::invalid, ""},
        {update_with("contentType", "255"), Case::offer, ""},
        {update_with("contentType", "256"), Case::invalid, ""},
        {update_with("force", R"("true")"), Case::invalid, ""},
        {R"({"update":null,"update":null})", Case::invalid, "duplicate"},
        {R"("no update")", Case::invalid, "struct AppUpdateResponse"},
        {R"({"update":7})", Case::invalid, "struct AppUpdateInfo"},
        {"", Case::invalid, ""},
    };
    auto client = make_client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        answer("GET", "/app-update", c.body);
        const auto result = app_update::check_app_update(*client, kLanguage);
        if (c.outcome == Case::invalid) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().code, "invalid_response");
            EXPECT_FALSE(result.error().status);
            EXPECT_THAT(result.error().message.value_or(""), HasSubstr(c.error_text));
            continue;
        }
        ASSERT_TRUE(result) << to_string(result.error());
        EXPECT_EQ(result->has_value(), c.outcome == Case::offer);
    }
}

TEST_F(AppUpdate, AnOfferCarriesEveryMemberAndWritesThemBackInOrder) {
    answer("GET", "/app-update", R"({"update":)" + std::string(kFull) + "}");
    auto client = make_client();
    const auto offer = app_update::check_app_update(*client, kLanguage);
    ASSERT_TRUE(offer && *offer);
    EXPECT_EQ(**offer, (AppUpdateInfo{.version_name = "2.4.0",
                                      .force = true,
                                      .url = "https://dl.example.test/setup.exe",
                                      .size = 1048576,
                                      .md5 = "d41d8cd98f00b204e9800998ecf8427e",
                                      .content_type = 3,
                                      .notices = "* fixes"}));
    EXPECT_EQ(json::encode_text(**offer), kFull);
}

TEST_F(AppUpdate, ANotFoundIsAnErrorNotTheAbsenceOfAnUpdate) {
    service.script("GET", "/app-update", {.status = 404});
    auto client = make_client();
    const auto result = app_update::check_app_update(*client, kLanguage);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "not_found");
    EXPECT_EQ(result.error().status, 404);
    EXPECT_EQ(result.error().message.value_or(""), "");
}

TEST_F(AppUpdate, LookupsGoWithoutSessionQueryOrBodyEvenWhileSignedIn) {
    service.add_user_session("u-token", "u-secret", "ann");
    keyring.preload(session::kUserKey, stored_form(secret("u-token", "u-secret")));
    auto client = make_client();
    ASSERT_TRUE(app_update::check_app_update(*client, kLanguage));
    ASSERT_TRUE(app_update::client_version(*client, "mobile", kLanguage));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/api/v1/app-update");
    EXPECT_EQ(requests[1].target, "/api/v1/client-version?tag=mobile");
    for (const auto& request : requests) {
        EXPECT_THAT(request.api_header_names(),
                    ::testing::ElementsAre("Accept", "Accept-Language", "X-Vokta-Client-Version",
                                           "X-Vokta-Client-Info"));
    }
}

TEST(ClientVersionPath, TheTagIsPercentEncoded) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"mobile", "/client-version?tag=mobile"},
        {"a b/c", "/client-version?tag=a%20b%2Fc"},
        {"Az09-._~", "/client-version?tag=Az09-._~"},
        {"\xc3\xbc", "/client-version?tag=%C3%BC"},
        {"", "/client-version?tag="},
        {"x&since=1#f", "/client-version?tag=x%26since%3D1%23f"},
    };
    for (const auto& [tag, path] : cases) {
        EXPECT_EQ(app_update::client_version_path(tag), path) << tag;
    }
}

TEST_F(AppUpdate, ClientVersionAnswersDecodeWithTheirDefaults) {
    auto client = make_client();
    const auto served = app_update::client_version(*client, "mobile", kLanguage);
    ASSERT_TRUE(served && *served);
    EXPECT_EQ((*served)->version_code, "310");
    const auto unknown = app_update::client_version(*client, "tablet", kLanguage);
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(*unknown);

    answer("GET", "/client-version", R"({"version":{"versionName":"1.0","url":"https://x.test/a"}})");
    const auto minimal = app_update::client_version(*client, "mobile", kLanguage);
    ASSERT_TRUE(minimal && *minimal);
    EXPECT_EQ(**minimal, (ClientVersionInfo{.version_name = "1.0", .url = "https://x.test/a"}));

    const std::pair<std::string, std::string> refused[] = {
        {R"({"version":{"versionName":"1","url":"u","versionCode":5}})", ""},
        {R"({"version":{"versionName":"1","url":"u","size":4096}})", ""},
        {R"({"version":{"url":"u"}})", "versionName"},
        {R"({"version":{"versionName":"1"}})", "url"},
        {R"({"version":[]})", "struct ClientVersionInfo"},
        {R"("3.1.0")", "struct ClientVersionResponse"},
    };
    for (const auto& [body, text] : refused) {
        SCOPED_TRACE(body);
        answer("GET", "/client-version", body);
        const auto result = app_update::client_version(*client, "mobile", kLanguage);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, "invalid_response");
        EXPECT_THAT(result.error().message.value_or(""), HasSubstr(text));
    }
}

}  // namespace
}  // namespace vokta::core::api
