#pragma once

#include <string_view>

// The log target of the mapping-window capture, its clip control and raw-input worker.
namespace vokta::mapping_capture {

inline constexpr std::string_view log_target = "vokta_lib::mapping_native_capture::win";

}  // namespace vokta::mapping_capture
