#pragma once
// The target every log event of the firmware flasher carries.
#include <string_view>

namespace vokta::firmware_flash {

inline constexpr std::string_view log_target = "vokta_lib::firmware";

}  // namespace vokta::firmware_flash
