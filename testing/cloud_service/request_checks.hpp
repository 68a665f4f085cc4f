#pragma once
// What the cloud service checks on every request it receives, apart from serving it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/cloud_service/cloud_service.hpp"

namespace vokta::testing::cloud {

struct CheckContext {
    std::string base_path;
    std::vector<std::string> signed_templates;
    // The signing secret of a session token the service handed out; nothing for unknown ones.
    std::function<std::optional<std::string>(std::string_view token)> secret_for;
};

// One text per fault found.
std::vector<std::string> check_request(const SeenRequest& request, const CheckContext& context);

// Whether the endpoint path matches one of the templates ("{x}" for any one segment).
bool matches_template(std::string_view path, const std::vector<std::string>& templates);

// The templates the service requires signatures for before any bootstrap.
std::vector<std::string> default_signed_templates();

// The session token of an "Authorization" value of either scheme.
std::optional<std::string> bearer_token(std::string_view authorization);

std::string sha256_hex(std::string_view bytes);
std::string hmac_sha256_hex(std::string_view key, std::string_view message);

}  // namespace vokta::testing::cloud
