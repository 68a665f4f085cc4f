#pragma once
// Small pieces every route of the cloud double answers with: a JSON answer and a query member.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "testing/cloud_service/cloud_service.hpp"

namespace vokta::testing::cloud {

// An answer with the status and the body as compact JSON.
CloudAnswer json_answer(unsigned status, const nlohmann::ordered_json& body);

// The raw (still percent-encoded) value of `key` in the target's query; none when absent.
std::optional<std::string> query_value(std::string_view target, std::string_view key);

}  // namespace vokta::testing::cloud
