#include "desktop/base/precise_wait/deadline.hpp"

#include <cmath>
#include <cstdint>

#include "common/numeric.hpp"

namespace vokta::precise_wait {

using std::chrono::nanoseconds;
using std::chrono::steady_clock;

steady_clock::time_point wait_deadline_after(steady_clock::time_point now, nanoseconds span) {
    if (span <= nanoseconds::zero()) {
        return now;
    }
    const nanoseconds bounded = span < longest_wait_slice ? span : nanoseconds(longest_wait_slice);
    const auto room = steady_clock::time_point::max() - now;
    return bounded >= room ? steady_clock::time_point::max() : now + bounded;
}

steady_clock::time_point wait_deadline_after_ms(steady_clock::time_point now, double ms) {
    if (!std::isfinite(ms)) {
        return wait_deadline_after(now, longest_wait_slice);
    }
    return wait_deadline_after(now, nanoseconds(common::saturating_cast<std::int64_t>(ms * 1e6)));
}

}  // namespace vokta::precise_wait
