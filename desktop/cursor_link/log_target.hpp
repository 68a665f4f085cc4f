#pragma once
// The target every log event of the cursor link carries.
#include <string_view>

namespace vokta::cursor_link {

inline constexpr std::string_view log_target = "vokta_lib::cursor_link";

}  // namespace vokta::cursor_link
