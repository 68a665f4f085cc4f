#pragma once

#include <limits>

// The non-finite values the mapper tests feed in where a profile or a motion may carry them.
namespace vokta::runtime_engine::mappers::testing {

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double inf = std::numeric_limits<double>::infinity();

}  // namespace vokta::runtime_engine::mappers::testing
