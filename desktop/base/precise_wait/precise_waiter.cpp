#include "desktop/base/precise_wait/precise_waiter.hpp"

#include <utility>

#include "common/log/log.hpp"

namespace vokta::precise_wait {

platform::Result<PreciseWaiter> PreciseWaiter::create(const platform::MonotonicClock& clock) {
    auto inner = platform::EventTimerWaiter::create(clock, [](std::string_view reason) {
        VOKTA_LOG_WARN(log_target, "precise wait degraded to millisecond timeout", {"reason", reason});
    });
    if (!inner) {
        return std::unexpected(std::move(inner.error()));
    }
    return PreciseWaiter(std::move(*inner));
}

}  // namespace vokta::precise_wait
