#include "core/api/error.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vokta::core::api {
namespace {

TEST(ApiError, TextFormNamesTheCodeAndTheStatusWhenThereIsOne) {
    EXPECT_EQ(to_string(ApiError{.code = "not_found", .status = 404}), "api error [not_found] (status 404)");
    EXPECT_EQ(to_string(ApiError{.code = "network_error"}), "api error [network_error]");
}

TEST(ApiError, WebFormWritesNullsForAbsentValuesAndLeavesOutAbsentDetails) {
    EXPECT_EQ(json::to_string(to_json(ApiError{.code = "network_error"})),
              R"({"code":"network_error","status":null,"traceId":null,"developerMessage":null})");
    const ApiError full{
        .code = "invalid_token",
        .status = 403,
        .trace_id = "trace-1",
        .message = "token expired",
        .details = std::make_shared<const json::Value>(json::parse(R"({"a":[1]})").value()),
    };
    EXPECT_EQ(json::to_string(to_json(full)), R"({"code":"invalid_token","status":403,"traceId":"trace-1",)"
                                              R"("developerMessage":"token expired","details":{"a":[1]}})");
}

}  // namespace
}  // namespace vokta::core::api
