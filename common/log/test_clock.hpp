#pragma once
// Fixed points in time for the tests of this library.
#include <chrono>
#include <memory>

#include "common/log/clock.hpp"

namespace vokta::log::test {

constexpr std::chrono::system_clock::time_point at(
    std::chrono::year_month_day date, std::chrono::nanoseconds since_midnight = std::chrono::nanoseconds::zero()) {
    using namespace std::chrono;
    return system_clock::time_point(
        duration_cast<system_clock::duration>(sys_days(date).time_since_epoch() + since_midnight));
}

// A clock that shows whatever the test last set.
class FakeClock {
public:
    explicit FakeClock(std::chrono::system_clock::time_point now)
        : now_(std::make_shared<std::chrono::system_clock::time_point>(now)) {}

    void set(std::chrono::system_clock::time_point now) { *now_ = now; }
    Clock clock() const {
        return [now = now_] { return *now; };
    }

private:
    std::shared_ptr<std::chrono::system_clock::time_point> now_;
};

}  // namespace vokta::log::test
