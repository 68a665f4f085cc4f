#pragma once
// Waits for a condition that another thread or process brings about, for effects that no
// notification announces: looks again every `poll` until `timeout` has passed.
#include <chrono>
#include <thread>

namespace vokta::testing {

// True once `done` holds; false when it still does not at the deadline. A zero `poll` yields
// between looks instead of sleeping.
template <class Done>
bool eventually(Done&& done, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                std::chrono::microseconds poll = std::chrono::milliseconds(1)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        if (poll == poll.zero()) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(poll);
        }
    }
    return true;
}

}  // namespace vokta::testing
