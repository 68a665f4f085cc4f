// The driver-side operations against the cloud service double: the rejected-device fetch's
// revision rule and its plain request, its answers, and the notification subscription.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/api/cloud_test_support.hpp"
#include "core/api/drivers.hpp"
#include "core/api/session.hpp"
#include "testing/cloud_service/endpoint_routes.hpp"

namespace vokta::core::api {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::kLanguage;
using vokta::testing::CloudAnswer;

TEST(RejectedDevicesPath, OnlySixteenHexDigitsAreSentBack) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "/drivers/rejected-devices"},
        {"0123456789abcde", "/drivers/rejected-devices"},
        {"0123456789abcdef0", "/drivers/rejected-devices"},
        {"0123456789abcdeg", "/drivers/rejected-devices"},
        {"0123456789abcd f", "/drivers/rejected-devices"},
        {"0123456789abcdef", "/drivers/rejected-devices?since=0123456789abcdef"},
        {" \t0123456789ABCDEF\r\n", "/drivers/rejected-devices?since=0123456789ABCDEF"},
        {"\xe3\x80\x80"
         "0123456789abcdef\xc2\xa0",
         "/drivers/rejected-devices?since=0123456789abcdef"},
        {"0123456789abcdef&x=1", "/drivers/rejected-devices"},
        {"\xef\xbc\x90"
         "123456789abcdef",
         "/drivers/rejected-devices"},  // a full-width digit
    };
    for (const auto& [revision, path] : cases) {
        EXPECT_EQ(client::rejected_devices_path(revision), path) << revision;
    }
}

class Drivers : public testing::CloudTest {
protected:
    void sign_in_user() {
        service.add_user_session("u-token", "u-secret", "ann");
        keyring.preload(session::kUserKey, stored_form(secret("u-token", "u-secret")));
    }
    void answer(std::string body, unsigned status = 200) {
        service.script("GET", "/drivers/rejected-devices", {.status = status, .body = std::move(body)});
    }
};

TEST_F(Drivers, TheFetchCarriesOnlyAcceptWhileAUserIsSignedIn) {
    sign_in_user();
    auto client = make_client();
    const auto fetched = client::fetch_rejected_devices(*client, "");
    ASSERT_TRUE(fetched) << to_string(fetched.error());
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_THAT(requests[0].api_header_names(), ElementsAre("Accept"));
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[0].target, "/api/v1/drivers/rejected-devices");

    const auto* list = std::get_if<FetchedRejectedList>(&*fetched);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->revision, vokta::testing::cloud::kRejectedRevision);
    ASSERT_EQ(list->entries.size(), 2u);
    EXPECT_EQ(list->entries[0].label, "Receiver");
    EXPECT_EQ(list->entries[1], (RejectedDeviceEntryPayload{"1a86", "7523", "clone", {}}));

    const auto again = client::fetch_rejected_devices(*client, list->revision);
    ASSERT_TRUE(again);
    EXPECT_TRUE(std::holds_alternative<RejectedListUnchanged>(*again));
    EXPECT_EQ(service.requests().back().target,
              "/api/v1/drivers/rejected-devices?since=" + std::string(vokta::testing::cloud::kRejectedRevision));
}

TEST_F(Drivers, RejectedListAnswersDecodeOrFail) {
    auto client = make_client();
    answer("{}");
    const auto empty = client::fetch_rejected_devices(*client, "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(std::get<FetchedRejectedList>(*empty), FetchedRejectedList{});

    answer(R"({"unchanged":true,"revision":"r","entries":[{"vid":"1","pid":"2","reason":"x"}]})");
    const auto unchanged = client::fetch_rejected_devices(*client, "");
    ASSERT_TRUE(unchanged);
    EXPECT_TRUE(std::holds_alternative<RejectedListUnchanged>(*unchanged));

    answer(R"({"entries":[{"vid":"1","pid":"2","reason":"x","label":null}]})");
    const auto unlabelled = client::fetch_rejected_devices(*client, "");
    ASSERT_TRUE(unlabelled);
    EXPECT_FALSE(std::get<FetchedRejectedList>(*unlabelled).entries.at(0).label);

    const std::pair<std::string, std::string> refused[] = {
        {R"({"entries":[{"vid":"1","pid":"2"}]})", "reason"},
        {R"({"entries":[{"vid":1,"pid":"2","reason":"x"}]})", ""},
        {R"({"entries":null})", ""},
        {R"({"revision":null})", ""},
        {R"({"unchanged":"yes"})", ""},
        {R"({"revision":"a","revision":"b"})", "duplicate"},
        {R"(true)", "struct RejectedListWire"},
        {R"({"entries":[7]})", "struct RejectedDeviceEntryPayload"},
    };
    for (const auto& [body, text] : refused) {
        SCOPED_TRACE(body);
        answer(body);
        const auto result = client::fetch_rejected_devices(*client, "");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, "invalid_response");
        EXPECT_THAT(result.error().message.value_or(""), HasSubstr(text));
    }
}

TEST_F(Drivers, ARefusedFetchMapsItsStatusAndLeavesTheSessionAlone) {
    sign_in_user();
    auto client = make_client();
    answer("database down", 500);
    const auto short_body = client::fetch_rejected_devices(*client, "");
    ASSERT_FALSE(short_body);
    EXPECT_EQ(short_body.error().code, "server_error");
    EXPECT_EQ(short_body.error().status, 500);
    EXPECT_EQ(short_body.error().message, "database down");

    answer(std::string(300, 'x'), 500);
    const auto long_body = client::fetch_rejected_devices(*client, "");
    ASSERT_FALSE(long_body);
    EXPECT_EQ(long_body.error().message, std::string(200, 'x') + "\xe2\x80\xa6");

    answer(R"({"error":{"code":"invalid_token"}})", 401);
    EXPECT_FALSE(client::fetch_rejected_devices(*client, ""));
    client->with_state([](const ApiClientState& state) { EXPECT_TRUE(state.user); });
}

TEST_F(Drivers, ASubscriptionCarriesTheCurrentSessionAndTheFiveTextsInOrder) {
    struct Case {
        const char* name;
        bool anonymous;
        bool user;
        std::optional<std::string> authorization;
    };
    const Case cases[] = {
        {"no session", false, false, std::nullopt},
        {"anonymous", true, false, "Anonymous a-token"},
        {"user", true, true, "Token u-token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vokta::testing::CloudService own_service;
        testing::FakeKeyring own_keyring;
        if (c.anonymous) {
            own_service.add_anonymous_session("a-token", "a-secret", "anon-1");
            own_keyring.preload(session::kAnonymousKey, stored_form(secret("a-token", "a-secret")));
        }
        if (c.user) {
            own_service.add_user_session("u-token", "u-secret", "ann");
            own_keyring.preload(session::kUserKey, stored_form(secret("u-token", "u-secret")));
        }
        ApiConfig config = ApiConfig::defaults();
        config.base_url = own_service.base_url();
        auto client = ApiClient::create(std::move(config), own_keyring.store());
        const auto status = client::subscribe_driver_notification(*client, "pkg-1", "", "a@b.test", "zh", "");
        ASSERT_TRUE(status) << to_string(status.error());
        EXPECT_EQ(*status, "subscribed");
        const auto requests = own_service.requests_to("/driver-packages/notify/subscribe");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].header("Authorization"), c.authorization);
        EXPECT_FALSE(requests[0].is_signed());
        EXPECT_EQ(requests[0].body, R"({"packageKey":"pkg-1","requestId":"","email":"a@b.test","language":"zh",)"
                                    R"("deviceLabel":""})");
        EXPECT_EQ(requests[0].header("Accept-Language"), "zh");
        EXPECT_THAT(own_service.violations(), ::testing::IsEmpty());
    }
}

TEST_F(Drivers, ASubscriptionAnswerWithoutStatusIsInvalid) {
    auto client = make_client();
    service.script("POST", "/driver-packages/notify/subscribe", {.body = R"({"state":"ok"})"});
    const auto result = client::subscribe_driver_notification(*client, "p", "r", "e", "en", "d");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "invalid_response");
    EXPECT_THAT(result.error().message.value_or(""), HasSubstr("status"));

    const auto refused = client::subscribe_driver_notification(*client, "", "r", "e", "en", "d");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "validation_error");
    EXPECT_EQ(refused.error().status, 400);
}

}  // namespace
}  // namespace vokta::core::api
