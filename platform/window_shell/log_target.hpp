#pragma once

#include <string_view>

// The log target of the window shell.
namespace vokta::platform::window_shell {

inline constexpr std::string_view kLogTarget = "vokta_platform::window_shell";

}  // namespace vokta::platform::window_shell
