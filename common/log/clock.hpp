#pragma once
// Where the log takes the time from; injected so tests can pin or move the date.
#include <chrono>
#include <functional>

namespace vokta::log {

using Clock = std::function<std::chrono::system_clock::time_point()>;

}  // namespace vokta::log
