#pragma once

#include <string_view>

// The log target of the cloud session and its secret store.
namespace vokta::core::api {

inline constexpr std::string_view kLogTarget = "vokta_core::api::session";

}  // namespace vokta::core::api
