#include "core/api/response.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/api/decode_json.hpp"

namespace vokta::core::api {
namespace {

TEST(MapErrorResponse, ReadsTheEnvelopeOrFallsBackOnTheStatus) {
    struct Case {
        const char* name;
        std::uint16_t status;
        std::string body;
        std::string code;
        std::optional<std::string> message;
        std::optional<std::string> trace_id;
    };
    const Case cases[] = {
        {"401 envelope", 401, R"({"error":{"code":"not_authenticated"}})", "not_authenticated", std::nullopt,
         std::nullopt},
        {"envelope with message and trace", 403,
         R"({"error":{"code":"invalid_token","message":"m","traceId":"t","details":null}})", "invalid_token", "m", "t"},
        {"402 empty", 402, "", "bad_request", "", std::nullopt},
        {"503 text", 503, "down for a while", "server_error", "down for a while", std::nullopt},
        {"envelope without code", 409, R"({"error":{"message":"x"}})", "version_conflict",
         R"({"error":{"message":"x"}})", std::nullopt},
        {"403 bare", 403, "no", "permission_denied", "no", std::nullopt},
        {"404 bare", 404, "", "not_found", "", std::nullopt},
        {"429 bare", 429, "", "rate_limited", "", std::nullopt},
        {"401 bare", 401, "<html>", "not_authenticated", "<html>", std::nullopt},
        {"trailing text", 500, R"({"error":{"code":"x"}} tail)", "server_error", R"({"error":{"code":"x"}} tail)",
         std::nullopt},
    };
    for (const Case& c : cases) {
        const ApiError error = client::map_error_response(c.status, c.body);
        EXPECT_EQ(error.code, c.code) << c.name;
        EXPECT_EQ(error.status, c.status) << c.name;
        EXPECT_EQ(error.message, c.message) << c.name;
        EXPECT_EQ(error.trace_id, c.trace_id) << c.name;
        EXPECT_EQ(error.details, nullptr) << c.name;
    }
}

TEST(MapErrorResponse, KeepsStructuredDetails) {
    const ApiError error = client::map_error_response(400, R"({"error":{"code":"bad","details":{"f":[1]}}})");
    ASSERT_NE(error.details, nullptr);
    EXPECT_EQ(json::to_string(*error.details), R"({"f":[1]})");
}

TEST(ShortenBody, CutsAt200BytesWithoutSplittingACharacter) {
    EXPECT_EQ(client::shorten_body(std::string(200, 'a')), std::string(200, 'a'));
    EXPECT_EQ(client::shorten_body(std::string(201, 'a')), std::string(200, 'a') + "\u2026");
    // Bytes 200 and 201 form one two-byte character.
    EXPECT_EQ(client::shorten_body(std::string(199, 'a') + "\u00e9"), std::string(199, 'a') + "\u2026");
}

TEST(IsSessionInvalid, NamesTheRejectedSessionCodesAndStatus401) {
    struct Case {
        std::string code;
        std::optional<std::uint16_t> status;
        bool invalid;
    };
    for (const Case& c : {Case{"invalid_token", 403, true}, Case{"not_authenticated", {}, true},
                          Case{"authentication_failed", {}, true}, Case{"desktop_session_replaced", 409, true},
                          Case{"anything", 401, true}, Case{"Invalid_Token", 400, false},
                          Case{"permission_denied", 403, false}, Case{"network_error", {}, false}}) {
        EXPECT_EQ(client::is_session_invalid(ApiError{.code = c.code, .status = c.status}), c.invalid) << c.code;
    }
}

TEST(DecodeJson, PagesNeedTheirResultsAndNameTheRecord) {
    const auto page = client::decode_json<Paginated<int>>(R"({"results":[1,2],"next":"p2"})");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->results, (std::vector<int>{1, 2}));
    EXPECT_TRUE(page->next);

    const auto missing = client::decode_json<Paginated<int>>(R"({"next":null})");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "invalid_response");
    EXPECT_NE(missing.error().message->find("missing field `results`"), std::string::npos);
    EXPECT_FALSE(missing.error().status);

    const auto wrong = client::decode_json<Paginated<int>>("[]");
    ASSERT_FALSE(wrong);
    EXPECT_NE(wrong.error().message->find("struct Paginated"), std::string::npos);
}

TEST(DecodeJson, RefusesNestingPastTheReadersLimit) {
    const std::string deep = R"({"results":)" + std::string(200, '[') + std::string(200, ']') + "}";
    const auto page = client::decode_json<Paginated<json::Value>>(deep);
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().code, "invalid_response");
}

}  // namespace
}  // namespace vokta::core::api
