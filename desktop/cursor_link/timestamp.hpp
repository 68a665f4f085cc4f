#pragma once
// The time stamps of the cursor link's files and reports: UTC with nine decimal digits of
// seconds, "2025-03-04T05:06:07.250000000Z".
#include <chrono>
#include <string>

namespace vokta::cursor_link {

// Empty when the instant falls outside the years 0000 to 9999.
std::string format_timestamp(std::chrono::system_clock::time_point time);

// The same for an instant given as whole seconds and their nanoseconds (below 1e9), which
// reaches years the system clock cannot hold.
std::string format_timestamp(std::chrono::sys_seconds seconds, std::chrono::nanoseconds fraction);

// The current wall-clock time in that form.
std::string now_rfc3339();

}  // namespace vokta::cursor_link
