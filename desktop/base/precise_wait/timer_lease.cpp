#include "desktop/base/precise_wait/timer_lease.hpp"

#include "common/log/log.hpp"
#include "desktop/base/precise_wait/precise_waiter.hpp"
#include "platform/timer_period.hpp"

namespace vokta::precise_wait {

bool timer_lease(std::string_view owner) {
    if (platform::begin_timer_period_1ms()) {
        return true;
    }
    VOKTA_LOG_WARN(log_target, "timeBeginPeriod(1) rejected; waits keep the default tick", {"owner", owner});
    return false;
}

void end_timer_lease() { platform::end_timer_period_1ms(); }

ScopedTimerLease::~ScopedTimerLease() {
    if (granted_) {
        end_timer_lease();
    }
}

}  // namespace vokta::precise_wait
