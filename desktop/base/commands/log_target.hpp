#pragma once
#include <string_view>

namespace vokta::commands {

// The dispatcher and its diagnostics log as part of the shell.
inline constexpr std::string_view kLogTarget = "vokta_lib";

}  // namespace vokta::commands
