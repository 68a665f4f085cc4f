#pragma once
// The clock and the pause the accessory operations wait with; tests hand in a fake pair so the
// waits run in no time and the measured step times are known.
#include <chrono>
#include <functional>

#include "platform/clock.hpp"

namespace vokta_pal {

struct Pacing {
    const vokta::platform::MonotonicClock* clock = &vokta::platform::system_monotonic_clock();
    std::function<void(std::chrono::milliseconds)> sleep;  // empty: the calling thread sleeps

    void pause(std::chrono::milliseconds duration) const;
    std::chrono::steady_clock::time_point now() const { return clock->now(); }
};

}  // namespace vokta_pal
