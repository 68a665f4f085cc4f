// The profile, template and share-code operations against the cloud service double.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/api/bootstrap.hpp"
#include "core/api/cloud_test_support.hpp"
#include "core/api/decode_json.hpp"
#include "core/api/profile_templates.hpp"
#include "core/api/profiles.hpp"
#include "core/api/session.hpp"
#include "core/api/share_codes.hpp"
#include "testing/cloud_service/profile_store.hpp"

namespace vokta::core::api {
namespace {

using ::testing::ElementsAre;
using testing::kLanguage;
using vokta::testing::CloudAnswer;

class ProfileEndpoints : public testing::CloudTest {
protected:
    void SetUp() override {
        service.add_user_session("u-token", "u-secret", "ann");
        store().add_profile(R"({"id":"a/b?c d","name":"Odd","currentVersion":3,"configData":{"name":"Odd"}})");
        store().add_profile(R"({"id":"..","name":"Dots","currentVersion":1})");
        store().add_profile(R"({"id":"p-1","name":"Plain","currentVersion":1})");
    }
    // A client with the user's session stored from an earlier run.
    std::shared_ptr<ApiClient> signed_in() {
        keyring.preload(session::kUserKey, stored_form(secret("u-token", "u-secret", "s-1")));
        return make_client();
    }
    vokta::testing::cloud::ProfileStore& store() { return service.profile_store(); }
    std::string last_target() const { return service.requests().back().target; }

    std::shared_ptr<ApiClient> client = nullptr;
};

TEST_F(ProfileEndpoints, AProfileIdIsOnePathSegmentInEveryOperation) {
    client = signed_in();
    struct Case {
        std::string id;
        std::string segment;
    };
    const Case cases[] = {{"a/b?c d", "a%2Fb%3Fc%20d"}, {"..", "%2E%2E"}, {"p-1", "p-1"}};
    for (const Case& c : cases) {
        const std::string path = "/api/v1/profiles/" + c.segment;
        const auto read = client::get_profile(*client, c.id, kLanguage);
        ASSERT_TRUE(read) << to_string(read.error());
        EXPECT_EQ(read->id, c.id);
        EXPECT_EQ(last_target(), path);
        ASSERT_TRUE(client::duplicate_profile(*client, c.id, kLanguage));
        EXPECT_EQ(last_target(), path + "/duplicate");
        ASSERT_TRUE(client::create_share_code(*client, c.id, kLanguage));
        EXPECT_EQ(last_target(), path + "/share-codes");
        ASSERT_TRUE(client::list_share_codes(*client, c.id, kLanguage));
        EXPECT_EQ(last_target(), path + "/share-codes");
        ASSERT_TRUE(client::delete_profile(*client, c.id, kLanguage));
        EXPECT_EQ(last_target(), path);
        EXPECT_FALSE(store().profile(c.id)) << c.id;
    }
}

TEST_F(ProfileEndpoints, ASaveOnAStaleVersionIsTheServicesConflict) {
    client = signed_in();
    ProfileConfig config;
    config.name = "Renamed";
    const auto stale = client::update_profile(*client, "a/b?c d", 2, config, kLanguage);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().code, "version_conflict");
    EXPECT_EQ(stale.error().status, 409);
    const auto saved = client::update_profile(*client, "a/b?c d", 3, config, kLanguage);
    ASSERT_TRUE(saved) << to_string(saved.error());
    EXPECT_EQ(saved->current_version, 4u);
    EXPECT_EQ(saved->name, "Renamed");
    const auto request = service.requests().back();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.body, R"({"baseVersion":3,"name":"Renamed","channels":[],"configSchemaVersion":"1.0",)"
                            R"("configData":{"schemaVersion":"1.0","name":"Renamed","channels":[],"scenes":[]}})");
}

TEST_F(ProfileEndpoints, BodiesAndContentTypesGoOnlyWithTheRequestsThatCarryThem) {
    client = signed_in();
    const auto config = client::decode_json<ProfileConfig>(R"({"name":"New","scenes":[]})");
    ASSERT_TRUE(config);
    const auto created = client::create_profile(*client, *config, kLanguage);
    ASSERT_TRUE(created) << to_string(created.error());
    EXPECT_TRUE(store().profile(created->id));
    const auto code = client::create_share_code(*client, created->id, kLanguage);
    ASSERT_TRUE(code) << to_string(code.error());
    ASSERT_TRUE(client::refresh_share_code(*client, code->code, kLanguage));
    ASSERT_TRUE(client::revoke_share_code(*client, code->code, kLanguage));
    ASSERT_TRUE(client::duplicate_profile(*client, created->id, kLanguage));

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 5u);
    struct Expected {
        std::string method;
        std::string body;
    };
    const Expected expected[] = {
        {"POST", R"({"name":"New","channels":[],"configSchemaVersion":"1.0","configData":)"
                 R"({"schemaVersion":"1.0","name":"New","channels":[],"scenes":[]}})"},
        {"POST", "{}"},
        {"POST", ""},
        {"POST", ""},
        {"POST", ""},
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].method, expected[i].method) << requests[i].target;
        EXPECT_EQ(requests[i].body, expected[i].body) << requests[i].target;
        EXPECT_EQ(requests[i].header("Content-Type"),
                  expected[i].body.empty() ? std::nullopt : std::optional<std::string>("application/json"))
            << requests[i].target;
        EXPECT_EQ(requests[i].header("Authorization"), "Token u-token");
    }
    EXPECT_THAT(store().share_code(code->code), ::testing::Optional(::testing::HasSubstr(R"("status":"revoked")")));
}

TEST_F(ProfileEndpoints, UnreadAnswersMayBeEmptyOrAnything) {
    client = signed_in();
    service.script("DELETE", "/profiles/p-1", CloudAnswer{.status = 204});
    service.script("POST", "/profiles/share-codes/X%2FY%20Z/revoke",
                   CloudAnswer{.status = 200, .body = "<html>ok</html>"});
    EXPECT_TRUE(client::delete_profile(*client, "p-1", kLanguage));
    EXPECT_TRUE(client::revoke_share_code(*client, "X/Y Z", kLanguage));
    EXPECT_EQ(last_target(), "/api/v1/profiles/share-codes/X%2FY%20Z/revoke");
    const auto missing = client::revoke_share_code(*client, "gone", kLanguage);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "not_found");
}

TEST_F(ProfileEndpoints, ListsReadEveryPageAndFailWhole) {
    client = signed_in();
    service.set_profiles({R"({"id":"1"})", R"({"id":"2"})", R"({"id":"3"})"}, 2);
    const auto all = client::list_profiles(*client, kLanguage);
    ASSERT_TRUE(all) << to_string(all.error());
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[2].id, "3");
    service.script("GET", "/profiles", CloudAnswer{.own = true});
    service.script("GET", "/profiles", CloudAnswer{.status = 503});
    const auto failed = client::list_profiles(*client, kLanguage);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().status, 503);
    std::vector<std::string> targets;
    for (const auto& request : service.requests()) targets.push_back(request.target);
    EXPECT_THAT(targets, ElementsAre("/api/v1/profiles?pageSize=100&page=1", "/api/v1/profiles?pageSize=100&page=2",
                                     "/api/v1/profiles?pageSize=100&page=1", "/api/v1/profiles?pageSize=100&page=2"));
}

TEST_F(ProfileEndpoints, TheCatalogueIsReadWithItsFiltersOnEveryPage) {
    client = signed_in();
    for (const char* slug : {"one", "two", "three"}) {
        store().add_template(std::string(R"({"slug":")") + slug + R"(","assets":[]})");
    }
    const auto all = client::list_profile_templates(*client, kLanguage,
                                                    ProfileTemplateFilters{.category = "fps", .q = "gun fight"});
    ASSERT_TRUE(all) << to_string(all.error());
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ((*all)[2].slug, "three");
    std::vector<std::string> targets;
    for (const auto& request : service.requests()) targets.push_back(request.target);
    EXPECT_THAT(targets, ElementsAre("/api/v1/profile-templates?pageSize=100&page=1&category=fps&q=gun%20fight",
                                     "/api/v1/profile-templates?pageSize=100&page=2&category=fps&q=gun%20fight"));
}

TEST_F(ProfileEndpoints, ImportAndRedeemMakeProfilesUnderTheGivenName) {
    client = signed_in();
    store().add_template(R"({"slug":"a/b","title":"T","previewConfigData":{"name":"Preview","shape":[1]}})");
    const auto detail = client::get_profile_template(*client, "a/b", kLanguage);
    ASSERT_TRUE(detail) << to_string(detail.error());
    EXPECT_EQ(detail->title, "T");
    EXPECT_EQ(last_target(), "/api/v1/profile-templates/a%2Fb");
    const auto imported = client::import_profile_template(*client, "a/b", "", kLanguage);
    ASSERT_TRUE(imported) << to_string(imported.error());
    EXPECT_EQ(service.requests().back().body, R"({"name":""})");
    ASSERT_TRUE(imported->config_data);
    EXPECT_EQ(json::to_string(imported->config_data->extra.at("shape")), "[1]");

    store().add_share_code(R"({"code":"S 1/2","sourceProfileId":"p-1","status":"active","redeemCount":4999999999})");
    const auto redeemed = client::redeem_share_code(*client, "S 1/2", "Mine", kLanguage);
    ASSERT_TRUE(redeemed) << to_string(redeemed.error());
    EXPECT_EQ(redeemed->name, "Mine");
    EXPECT_EQ(last_target(), "/api/v1/profiles/share-codes/S%201%2F2/redeem");
    EXPECT_EQ(service.requests().back().body, R"({"name":"Mine"})");

    const auto mine = client::my_share_codes(*client, kLanguage);
    ASSERT_TRUE(mine) << to_string(mine.error());
    ASSERT_EQ(mine->size(), 1u);
    EXPECT_EQ((*mine)[0].redeem_count, 5'000'000'000u);
    const auto history = client::redeemed_share_codes(*client, kLanguage);
    ASSERT_FALSE(history) << "a count past 32 bits does not fit a redemption";
    EXPECT_EQ(history.error().code, "invalid_response");
    EXPECT_THAT(history.error().message, ::testing::Optional(::testing::HasSubstr("u32")));
}

TEST_F(ProfileEndpoints, WithoutASessionRequestsGoUnauthorised) {
    client = make_client();
    service.script("GET", "/profiles/share-codes/redeemed", CloudAnswer{.status = 200, .body = "[]"});
    const auto none = client::redeemed_share_codes(*client, kLanguage);
    ASSERT_TRUE(none) << to_string(none.error());
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(service.requests().back().header("Authorization"));
}

TEST_F(ProfileEndpoints, ABootstrapCanMakeProfilePathsSignatureBound) {
    service.set_bootstrap(R"({"api":{},"security":{"requestSignatureRequiredFor":["/profiles/{id}"]}})");
    client = signed_in();
    ASSERT_TRUE(client::bootstrap(*client, kLanguage));
    const auto read = client::get_profile(*client, "a/b?c d", kLanguage);
    ASSERT_TRUE(read) << to_string(read.error());
    EXPECT_TRUE(service.requests().back().is_signed())
        << "and the service found the signature over the encoded path right";
}

}  // namespace
}  // namespace vokta::core::api
