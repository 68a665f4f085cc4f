#include "platform/x11_input/motion_remainder.hpp"

#include <cmath>
#include <limits>

namespace vokta::platform::x11_input {

namespace {

// Sums of binary fractions land a hair below the whole count they make (ten steps of 0.1 sum to
// 0.9999999999999999); anything this close counts as reached. Far below the 2^-32 step of the
// server's fixed-point values times any sensible run of them, and far below one count.
constexpr double whole_count_slack = 1e-6;

}  // namespace

std::int32_t MotionRemainder::add(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    const double sum = carried_ + value;
    double whole = std::trunc(sum + std::copysign(whole_count_slack, sum));
    constexpr double top = std::numeric_limits<std::int32_t>::max();
    constexpr double bottom = std::numeric_limits<std::int32_t>::min();
    if (whole > top || whole < bottom) {
        // What does not fit in one packet is dropped, so one absurd value leaves no backlog.
        whole = whole > top ? top : bottom;
        carried_ = sum - std::trunc(sum);
    } else {
        carried_ = sum - whole;
    }
    return static_cast<std::int32_t>(whole);
}

}  // namespace vokta::platform::x11_input
