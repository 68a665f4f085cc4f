#pragma once
// The two clocks, injected wherever a caller reads time, so tests can hold time still or move it.
#include <chrono>

namespace vokta::platform {

// Time that never jumps: for deadlines, time-outs and intervals.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    [[nodiscard]] virtual std::chrono::steady_clock::time_point now() const = 0;
};

// Calendar time: for timestamps shown to people or stored; it may jump.
class WallClock {
public:
    virtual ~WallClock() = default;
    [[nodiscard]] virtual std::chrono::system_clock::time_point now() const = 0;
};

const MonotonicClock& system_monotonic_clock();
const WallClock& system_wall_clock();

}  // namespace vokta::platform
