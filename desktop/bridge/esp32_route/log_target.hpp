#pragma once
#include <string_view>

namespace vokta::esp32_route {

inline constexpr std::string_view kLogTarget = "vokta_lib::app_link::esp32";

}  // namespace vokta::esp32_route
