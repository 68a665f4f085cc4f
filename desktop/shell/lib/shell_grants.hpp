#pragma once
// The built-in shell operations the web app may call, and from which windows.
#include <string>
#include <vector>

#include "platform/window_shell/access_control.hpp"

namespace vokta::lib {

// The three windows of the app, as label patterns.
inline constexpr const char* kWindowLabels[] = {"main", "mapping", "native-probe"};

// "plugin:<group>|<operation>" keys, 106 of them.
std::vector<std::string> granted_operations();

std::vector<platform::window_shell::Grant> shell_grants();

}  // namespace vokta::lib
