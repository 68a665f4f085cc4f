#pragma once
// How the environment may redirect the cloud client: VOKTA_API_BASE_URL and VOKTA_DIST_AREA.
// Both are read once at start-up; an unusable value keeps the built-in default silently.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vokta::lib {

inline constexpr std::string_view kApiBaseUrlVar = "VOKTA_API_BASE_URL";
inline constexpr std::string_view kDistAreaVar = "VOKTA_DIST_AREA";

// The base URL to use instead of the default: the value trimmed, without any trailing "/".
// Nothing when the variable is unset, not UTF-8 or blank. A value of slashes alone gives "".
std::optional<std::string> api_base_url_override(const std::optional<std::string>& raw);

// The distribution area to use instead of the default: a signed 32-bit decimal after trimming.
std::optional<std::int32_t> dist_area_override(const std::optional<std::string>& raw);

}  // namespace vokta::lib
