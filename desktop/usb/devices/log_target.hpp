#pragma once

#include <string_view>

// The log target of the device snapshot and the device watcher.
namespace vokta::devices {

inline constexpr std::string_view kLogTarget = "vokta_lib::device";

}  // namespace vokta::devices
