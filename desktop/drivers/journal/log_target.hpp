#pragma once

#include <string_view>

// The log target of the driver journal.
namespace vokta::journal {

inline constexpr std::string_view kLogTarget = "vokta_lib::diagnostics";

}  // namespace vokta::journal
