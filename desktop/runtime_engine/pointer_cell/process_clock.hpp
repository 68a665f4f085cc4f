#pragma once
// The process clock origin: one monotonic instant, read the first time anyone asks, from which
// timestamped records of the process count their microseconds.
#include <chrono>
#include <cstdint>

namespace vokta::runtime_engine::pointer_cell {

std::chrono::steady_clock::time_point process_clock_origin();

// Whole microseconds from `origin` to `now`: 0 when `now` is earlier, the largest value when the
// span does not fit.
std::uint64_t micros_since(std::chrono::steady_clock::time_point origin, std::chrono::steady_clock::time_point now);

}  // namespace vokta::runtime_engine::pointer_cell
