#pragma once
// How many descriptors (handles) this process may hold open and how many it holds now: a server
// sizes itself by them, benchmarks that hold many connections raise the limit, and tests lower it
// to run a server out of descriptors.
#include <cstddef>
#include <cstdint>

#include "platform/error.hpp"

namespace vokta::platform {

struct OpenFileLimit {
    std::uint64_t soft = 0;  // what opens are held to now
    std::uint64_t hard = 0;  // the most the soft limit may be raised to without more rights
};

Result<OpenFileLimit> open_file_limit();

// Sets the soft limit; more than the hard limit is refused with EINVAL's error. A limit below
// what is open now leaves those open and makes the next opens fail.
Result<void> set_open_file_soft_limit(std::uint64_t soft);

// Descriptors open in this process now.
Result<std::size_t> open_file_count();

}  // namespace vokta::platform
