#pragma once
// Runs one piece of work on a new thread with a stack of the given size and waits for it; for
// work too deep for the main thread's stack.
#include <cstddef>
#include <functional>

#include "platform/error.hpp"

namespace vokta::platform {

// Fails when the thread cannot be created ("unable to create thread ...") or joined.
Result<void> run_on_sized_thread(std::size_t stack_bytes, std::function<void()> work);

}  // namespace vokta::platform
