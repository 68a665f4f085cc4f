// The share-code commands through the dispatcher, against the cloud service double.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/account/profiles/profile_commands.hpp"
#include "desktop/account/session/cloud_command_test_support.hpp"
#include "testing/cloud_service/profile_store.hpp"

namespace vokta::profiles {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using session::testing::Answer;

class ShareCodeCommands : public session::testing::CloudCommandTest {
protected:
    Answer call(std::string name, std::string_view args) {
        return CloudCommandTest::call(share_code_command_entries(), std::move(name),
                                      std::string(R"({"args":)") + std::string(args) + "}");
    }
};

TEST_F(ShareCodeCommands, ACodeIsMadeListedRedeemedAndRevoked) {
    service.profile_store().add_profile(R"({"id":"p1","name":"Mine","configData":{"name":"Mine"}})");
    const auto made = call("profile_share_code_create", R"({"profileId":"p1","language":"x"})");
    ASSERT_TRUE(made.first) << made.second;
    EXPECT_EQ(service.requests().back().body, "{}");
    const std::string code = answer_json(made).value("code", "");
    EXPECT_THAT(made.second, HasSubstr(R"("sourceProfileId":"p1","sourceProfileName":"Mine","status":"active",)"
                                       R"("redeemCount":0,"createdAt":null,"updatedAt":null})"));
    EXPECT_EQ(answer_json(call("profile_share_codes_list", R"({"profileId":"p1","language":"x"})")).size(), 1u);
    EXPECT_EQ(answer_json(call("profile_share_codes_mine", R"({"language":"x"})")).size(), 1u);

    const auto redeemed = call("profile_share_code_redeem", R"({"code":")" + code + R"(","name":"","language":"x"})");
    ASSERT_TRUE(redeemed.first) << redeemed.second;
    EXPECT_EQ(service.requests().back().body, R"({"name":""})");
    EXPECT_THAT(redeemed.second, HasSubstr(R"("configData":{"schemaVersion":"1.0","name":"Mine",)"));
    EXPECT_EQ(call("profile_share_codes_redeemed", R"(["x"])"),
              (Answer{true, R"([{"code":")" + code +
                                R"(","codeGrouped":"","title":"Mine","status":"active",)"
                                R"("redeemCount":1,"lastRedeemedAt":null}])"}));
    EXPECT_TRUE(call("profile_share_code_refresh", R"({"code":")" + code + R"(","language":"x"})").first);

    for (const char* body : {"", "not json"}) {
        service.script("POST", "/profiles/share-codes/" + code + "/revoke", {.body = body});
        EXPECT_EQ(call("profile_share_code_revoke", R"({"code":")" + code + R"(","language":"x","profileId":"p"})"),
                  (Answer{true, "null"}));
    }
}

TEST_F(ShareCodeCommands, CodesAreSentUnchangedInOneSegment) {
    for (const char* code : {"Ab C-1/2", ""}) {
        (void)call("profile_share_code_refresh", std::string(R"({"code":")") + code + R"(","language":"x"})");
    }
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_THAT(requests[0].target, ::testing::EndsWith("/profiles/share-codes/Ab%20C-1%2F2/refresh"));
    EXPECT_THAT(requests[1].target, ::testing::EndsWith("/profiles/share-codes//refresh"));
}

TEST_F(ShareCodeCommands, RecordsPassThroughAndUnreadableOnesFailTheCall) {
    struct Case {
        const char* command;
        const char* path;
        const char* body;
        const char* answer;  // null: "invalid_response"
    };
    const Case cases[] = {
        {"profile_share_codes_mine", "/profiles/share-codes/mine", R"([{"code":"c","redeemCount":4294967296}])",
         R"([{"code":"c","codeGrouped":"","title":"","sourceProfileId":null,"sourceProfileName":"","status":"",)"
         R"("redeemCount":4294967296,"createdAt":null,"updatedAt":null}])"},
        {"profile_share_codes_mine", "/profiles/share-codes/mine", "[]", "[]"},
        {"profile_share_codes_mine", "/profiles/share-codes/mine", R"([{"title":"no code"}])", nullptr},
        {"profile_share_codes_mine", "/profiles/share-codes/mine", R"([{"code":"c","title":null}])", nullptr},
        {"profile_share_codes_mine", "/profiles/share-codes/mine", R"([{"code":"c","redeemCount":-1}])", nullptr},
        {"profile_share_codes_redeemed", "/profiles/share-codes/redeemed", R"([{"code":"c","redeemCount":4294967296}])",
         nullptr},
        {"profile_share_codes_redeemed", "/profiles/share-codes/redeemed", R"([{"code":"c"}] x)", nullptr},
    };
    for (const Case& c : cases) {
        service.script("GET", c.path, {.body = c.body});
        const auto answer = call(c.command, R"({"language":"x"})");
        if (c.answer != nullptr) {
            EXPECT_EQ(answer, (Answer{true, c.answer})) << c.body;
        } else {
            EXPECT_EQ(answer_json(answer).value("code", ""), "invalid_response") << c.body;
        }
    }
}

TEST_F(ShareCodeCommands, ArgumentsOfTheWrongShapeAreRefusedBeforeAnyRequest) {
    struct Case {
        const char* command;
        const char* args;
    };
    const Case cases[] = {
        {"profile_share_code_redeem", R"({"code":"c","language":"x"})"},
        {"profile_share_code_redeem", R"(["c","n"])"},
        {"profile_share_code_revoke", R"(["c","x","extra"])"},
        {"profile_share_code_revoke", R"({"code":"c"})"},
        {"profile_share_code_refresh", R"({"code":7,"language":"x"})"},
        {"profile_share_codes_mine", "{}"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(call(c.command, c.args).first) << c.args;
    }
    EXPECT_THAT(service.requests(), IsEmpty());
}

}  // namespace
}  // namespace vokta::profiles
