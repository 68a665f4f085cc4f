// The package lookup against the cloud service double: the request as sent and how each kind
// of answer folds into an outcome or an error.
#include "core/drivers/lookup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/api/cloud_test_support.hpp"
#include "core/api/session.hpp"
#include "testing/cloud_service/cloud_service_driver_packages.hpp"

namespace vokta::core::drivers {
namespace {

using ::testing::HasSubstr;
using vokta::testing::CloudAnswer;

constexpr const char* kId = "USB\\VID_18D1&PID_4EE2&MI_01";

// Member order of the dossier as the web app may send it: not sorted.
constexpr const char* kDossier = R"({"template_version":"vokta-driver-temp-v1","target":{"vid":"18D1","hardware_id":)"
                                 R"("USB\\VID_18D1&PID_4EE2&MI_01","match_scope":"interface"},"os":{"name":"windows",)"
                                 R"("arch":"amd64"},"device_context":{"windows_name":"Pixel","capabilities":["ADB"]}})";

class DriverLookup : public api::testing::CloudTest {
protected:
    void answer(CloudAnswer scripted) { service.driver_packages().set_lookup_answer(kId, std::move(scripted)); }
    api::ApiResult<DriverLookupOutcome> lookup() {
        auto client = make_client();
        return client::lookup_driver_package(*client, json::parse(kDossier).value(), api::testing::kLanguage);
    }
};

TEST_F(DriverLookup, TheRequestCarriesTheSortedDossierTheSessionAndTheLanguage) {
    service.add_user_session("u-token", "u-secret", "ann");
    keyring.preload(api::session::kUserKey, api::stored_form(secret("u-token", "u-secret")));
    ASSERT_TRUE(lookup());
    const auto requests = service.requests_to("/driver-packages/lookup");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, R"({"dossier":{"device_context":{"capabilities":["ADB"],"windows_name":"Pixel"},)"
                                R"("os":{"arch":"amd64","name":"windows"},"target":{"hardware_id":)"
                                R"("USB\\VID_18D1&PID_4EE2&MI_01","match_scope":"interface","vid":"18D1"},)"
                                R"("template_version":"vokta-driver-temp-v1"}})");
    EXPECT_EQ(requests[0].header("Authorization"), "Token u-token");
    // The path is one the client signs by its own rules; the double checks the signature.
    EXPECT_TRUE(requests[0].is_signed());
    EXPECT_EQ(requests[0].header("Accept-Language"), api::testing::kLanguage);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
}

TEST_F(DriverLookup, WithoutASessionTheRequestGoesUnauthorisedAndUnsigned) {
    ASSERT_TRUE(lookup());
    const auto requests = service.requests_to("/driver-packages/lookup");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), std::nullopt);
    EXPECT_FALSE(requests[0].is_signed());
}

TEST_F(DriverLookup, AHitWithExtraMembersIsReadyWithItsPayload) {
    answer({.body = R"({"status":"hit","packageKey":"srv-key","extra":{"a":1},"driverPackage":)"
                    R"({"source":"signed","packageKey":"srv-key","downloadUrl":"https://x/p.zip",)"
                    R"("expiresInSeconds":600,"expiresAt":null,"manifest":{"v":[1,2]},)"
                    R"("infSha256":"aa","catSha256":null,"packageSha256":"cc",)"
                    R"("signatureStatus":"ev_signed","unknown":[true]}})"});
    const auto outcome = lookup();
    ASSERT_TRUE(outcome) << api::to_string(outcome.error());
    const auto* ready = std::get_if<LookupReady>(&*outcome);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->package_key, "srv-key");
    EXPECT_EQ(ready->payload.source, "signed");
    EXPECT_EQ(ready->payload.download_url, "https://x/p.zip");
    EXPECT_EQ(ready->payload.expires_in_seconds, 600u);
    EXPECT_EQ(ready->payload.expires_at, std::nullopt);
    EXPECT_EQ(json::to_string(ready->payload.manifest), R"({"v":[1,2]})");
    EXPECT_EQ(ready->payload.inf_sha256, "aa");
    EXPECT_EQ(ready->payload.cat_sha256, std::nullopt);
    EXPECT_EQ(ready->payload.package_sha256, "cc");
    EXPECT_EQ(ready->payload.signature_status, "ev_signed");
}

struct AnswerCase {
    const char* name;
    CloudAnswer answer;
    // Pending: the server's key and request id; error: its code and a piece of its message.
    enum class Kind { ready, pending, error } kind;
    std::string key_or_code{};
    std::optional<std::string> request_id_or_message{};
    std::optional<unsigned> status{};
};

using Kind = AnswerCase::Kind;

const AnswerCase kAnswerCases[] = {
    {"package without address", {.body = R"({"status":"hit","driverPackage":{}})"}, Kind::ready},
    {"HIT in capitals",
     {.body = R"({"status":"HIT","packageKey":"k","driverPackage":{"downloadUrl":"u"}})"},
     Kind::pending,
     "k"},
    {"pending with r1", {.body = R"({"status":"pending","requestId":"r1"})"}, Kind::pending, "", "r1"},
    {"pending with null", {.body = R"({"status":"queued","requestId":null})"}, Kind::pending, ""},
    {"empty object", {.body = "{}"}, Kind::pending, ""},
    {"hit without package", {.body = R"({"status":"hit"})"}, Kind::error, "driver_lookup_malformed"},
    {"hit with null package",
     {.body = R"({"status":"hit","driverPackage":null})"},
     Kind::error,
     "driver_lookup_malformed"},
    {"null status", {.body = R"({"status":null})"}, Kind::error, "invalid_response", "invalid type: null"},
    {"not json", {.body = "<html>"}, Kind::error, "invalid_response", " at line 1 column "},
    {"a text", {.body = R"("hit")"}, Kind::error, "invalid_response", "expected struct LookupWire"},
    {"package a text",
     {.body = R"({"status":"hit","driverPackage":"p"})"},
     Kind::error,
     "invalid_response",
     "expected struct DriverPackagePayload"},
    {"negative expiry",
     {.body = R"({"status":"hit","driverPackage":{"expiresInSeconds":-1}})"},
     Kind::error,
     "invalid_response",
     " at line 1 column "},
    {"fractional expiry",
     {.body = R"({"status":"hit","driverPackage":{"expiresInSeconds":1.5}})"},
     Kind::error,
     "invalid_response",
     " at line 1 column "},
    {"numeric source",
     {.body = R"({"status":"hit","driverPackage":{"source":1}})"},
     Kind::error,
     "invalid_response",
     "invalid type"},
    {"repeated status",
     {.body = R"({"status":"hit","status":"pending"})"},
     Kind::error,
     "invalid_response",
     "duplicate field `status`"},
    {"trailing text", {.body = R"({"status":"pending"} x)"}, Kind::error, "invalid_response", "trailing"},
    {"404 envelope",
     {.status = 404, .body = R"({"error":{"code":"package_unknown","message":"no such"}})"},
     Kind::error,
     "package_unknown",
     "no such",
     404},
    {"404 bare", {.status = 404, .body = "gone"}, Kind::error, "not_found", "gone", 404},
    {"500 envelope",
     {.status = 500, .body = R"({"error":{"code":"lookup_down"}})"},
     Kind::error,
     "lookup_down",
     std::nullopt,
     500},
    {"500 bare", {.status = 500}, Kind::error, "server_error", std::nullopt, 500},
};

TEST_F(DriverLookup, EachAnswerFoldsIntoItsOutcomeOrError) {
    for (const AnswerCase& c : kAnswerCases) {
        SCOPED_TRACE(c.name);
        answer(c.answer);
        const auto outcome = lookup();
        switch (c.kind) {
            case Kind::ready:
                ASSERT_TRUE(outcome) << api::to_string(outcome.error());
                EXPECT_TRUE(std::holds_alternative<LookupReady>(*outcome));
                break;
            case Kind::pending: {
                ASSERT_TRUE(outcome) << api::to_string(outcome.error());
                const auto* pending = std::get_if<LookupPending>(&*outcome);
                ASSERT_NE(pending, nullptr);
                EXPECT_EQ(pending->package_key, c.key_or_code);
                EXPECT_EQ(pending->request_id, c.request_id_or_message);
                break;
            }
            case Kind::error: {
                ASSERT_FALSE(outcome);
                const api::ApiError& error = outcome.error();
                EXPECT_EQ(error.code, c.key_or_code);
                EXPECT_EQ(error.status, c.status);
                if (c.request_id_or_message) {
                    EXPECT_THAT(error.message.value_or(""), HasSubstr(*c.request_id_or_message));
                }
                if (c.key_or_code == "driver_lookup_malformed") {
                    EXPECT_EQ(error.message, std::nullopt);
                }
                if (!c.status) {
                    EXPECT_EQ(error.trace_id, std::nullopt);
                    EXPECT_EQ(error.details, nullptr);
                }
                break;
            }
        }
    }
}

}  // namespace
}  // namespace vokta::core::drivers
