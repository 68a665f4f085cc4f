#pragma once
// The origin every backend of the window shell serves the web app under, and the name the
// local servers its pages connect to admit them by.
#include <string_view>

namespace vokta::platform::window_shell {

inline constexpr std::string_view kAppOrigin = "vokta://localhost";

}  // namespace vokta::platform::window_shell
