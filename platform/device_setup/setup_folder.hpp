#pragma once
// Where the Linux build keeps the state of its simulated Windows setup facilities (the device
// list and the elevation prompt): plain files in the folder this variable names. Without it those
// facilities are unavailable.
#include <string_view>

namespace vokta::platform {

inline constexpr std::string_view simulated_setup_dir_variable = "VOKTA_SIM_SETUP_DIR";

}  // namespace vokta::platform
