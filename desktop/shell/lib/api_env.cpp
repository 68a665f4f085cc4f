#include "desktop/shell/lib/api_env.hpp"

#include "common/text.hpp"
#include "common/utf8.hpp"

namespace vokta::lib {

std::optional<std::string> api_base_url_override(const std::optional<std::string>& raw) {
    if (!raw || !common::is_valid_utf8(*raw)) return std::nullopt;
    std::string_view value = common::trim(*raw);
    if (value.empty()) return std::nullopt;
    while (!value.empty() && value.back() == '/') value.remove_suffix(1);
    return std::string(value);
}

std::optional<std::int32_t> dist_area_override(const std::optional<std::string>& raw) {
    if (!raw || !common::is_valid_utf8(*raw)) return std::nullopt;
    return common::parse_i32_decimal(common::trim(*raw));
}

}  // namespace vokta::lib
