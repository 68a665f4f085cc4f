#include "testing/cloud_service/route_helpers.hpp"

namespace vokta::testing::cloud {

CloudAnswer json_answer(unsigned status, const nlohmann::ordered_json& body) {
    return CloudAnswer{.status = status, .headers = {{"Content-Type", "application/json"}}, .body = body.dump()};
}

std::optional<std::string> query_value(std::string_view target, std::string_view key) {
    const auto question = target.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == key) {
            return std::string(pair.substr(equals + 1));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

}  // namespace vokta::testing::cloud
