#pragma once
// The target every log event of the bridge serial link carries.
#include <string_view>

namespace vokta::serial_link {

inline constexpr std::string_view log_target = "vokta_lib::serial_link";

}  // namespace vokta::serial_link
