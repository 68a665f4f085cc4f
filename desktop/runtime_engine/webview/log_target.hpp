#pragma once

#include <string_view>

// The log target of the web-view engine loop and its motion accumulator.
namespace vokta::runtime_engine::webview {

inline constexpr std::string_view log_target = "vokta_lib::runtime_engine::engine_bridge";

}  // namespace vokta::runtime_engine::webview
