#pragma once

#include <string_view>

// The log target of the native capture control and the raw input decoder.
namespace vokta::native_input {

inline constexpr std::string_view log_target = "vokta_lib::native_input::win";

}  // namespace vokta::native_input
