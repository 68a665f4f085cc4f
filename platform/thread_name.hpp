#pragma once
// Names threads for debuggers, profilers and crash reports.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace vokta::platform {

// The longest name the OS keeps, in bytes (15 on Linux); longer names are cut to it.
std::size_t max_thread_name_bytes();

// Names the calling thread. A name over the limit is cut (never inside a UTF-8 character),
// not refused; a failure is returned for the caller to ignore or report.
Result<void> set_current_thread_name(std::string_view name);

// The calling thread's name; empty when it cannot be read.
std::string current_thread_name();

}  // namespace vokta::platform
