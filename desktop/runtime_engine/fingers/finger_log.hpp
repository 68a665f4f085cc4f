#pragma once
// The log target of the finger table and its iOS path.
#include <string_view>

namespace vokta::runtime_engine::fingers {

inline constexpr std::string_view log_target = "vokta_lib::runtime_engine::fingers";

}  // namespace vokta::runtime_engine::fingers
