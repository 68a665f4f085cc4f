#pragma once
// Hand-driven clocks for tests: time stands still until the test sets or advances it.
// Safe to read from one thread while another moves it.
#include <atomic>
#include <chrono>

#include "platform/clock.hpp"

namespace vokta::testing {

template <class Interface, class StdClock>
class BasicFakeClock final : public Interface {
public:
    using time_point = typename StdClock::time_point;
    using duration = typename StdClock::duration;

    explicit BasicFakeClock(time_point start = time_point{}) : ticks_(start.time_since_epoch().count()) {}

    [[nodiscard]] time_point now() const override {
        return time_point(duration(ticks_.load(std::memory_order_acquire)));
    }

    void set(time_point to) { ticks_.store(to.time_since_epoch().count(), std::memory_order_release); }

    // Moves time by `by` (a negative span moves a wall clock back, as a clock correction would).
    template <class Rep, class Period>
    void advance(std::chrono::duration<Rep, Period> by) {
        ticks_.fetch_add(std::chrono::duration_cast<duration>(by).count(), std::memory_order_acq_rel);
    }

private:
    std::atomic<typename duration::rep> ticks_;
};

using FakeMonotonicClock = BasicFakeClock<platform::MonotonicClock, std::chrono::steady_clock>;
using FakeWallClock = BasicFakeClock<platform::WallClock, std::chrono::system_clock>;

}  // namespace vokta::testing
