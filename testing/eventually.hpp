#pragma once
// Waits for a condition that another thread brings about, up to a generous deadline.
#include <chrono>
#include <thread>

namespace vokta::testing {

template <class F>
bool eventually(F&& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace vokta::testing
