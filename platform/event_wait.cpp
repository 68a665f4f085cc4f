#include "platform/event_wait.hpp"

#include <utility>

#include "platform/native_wait.hpp"

namespace vokta::platform {

using std::chrono::nanoseconds;

namespace {

// How many whole units cover `span` (span >= 0); written so it cannot overflow near the maximum.
std::int64_t units_covering(nanoseconds span, nanoseconds unit) {
    return span.count() / unit.count() + (span.count() % unit.count() != 0 ? 1 : 0);
}

Result<WaitOutcome> outcome_of(const Result<NativeWaitResult>& woken) {
    if (!woken) {
        return std::unexpected(woken.error());
    }
    return *woken == NativeWaitResult::Event ? WaitOutcome::Signaled : WaitOutcome::TimedOut;
}

}  // namespace

std::uint32_t timeout_ms_for(nanoseconds remaining) {
    if (remaining <= nanoseconds::zero()) {
        return 0;
    }
    const std::int64_t ms = units_covering(remaining, std::chrono::milliseconds(1));
    return ms >= std::int64_t{longest_timeout_ms} ? longest_timeout_ms : static_cast<std::uint32_t>(ms);
}

Result<EventTimerWaiter> EventTimerWaiter::create(const MonotonicClock& clock, DegradationHandler on_degraded) {
    auto event = create_wake_event();
    if (!event) {
        Error error = std::move(event.error());
        error.text = "CreateEventW: " + error.text;
        return std::unexpected(std::move(error));
    }
    auto timer = create_precise_timer();
    EventTimerWaiter waiter(std::move(*event), timer ? std::move(*timer) : nullptr, clock, std::move(on_degraded));
    if (!waiter.has_timer()) {
        waiter.degrade(timer_unavailable_notice);
    }
    return waiter;
}

EventTimerWaiter::EventTimerWaiter(std::shared_ptr<WakeEvent> event, std::unique_ptr<PreciseTimer> timer,
                                   const MonotonicClock& clock, DegradationHandler on_degraded)
    : event_(std::move(event)), timer_(std::move(timer)), clock_(&clock), on_degraded_(std::move(on_degraded)) {}

void EventTimerWaiter::degrade(std::string_view reason) {
    if (notice_) {
        return;
    }
    notice_ = reason;
    if (on_degraded_) {
        on_degraded_(reason);
    }
}

Result<WaitOutcome> EventTimerWaiter::wait_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (!deadline) {
        if (armed_) {
            (void)timer_->cancel();
            armed_ = false;
        }
        return outcome_of(wait_for_event(*event_, std::nullopt));
    }

    const auto now = clock_->now();
    if (now >= *deadline) {
        return WaitOutcome::TimedOut;
    }
    const auto remaining = std::chrono::duration_cast<nanoseconds>(*deadline - now);

    if (!timer_) {
        ++degraded_waits_;
        return wait_ms(remaining);
    }
    const auto unit = PreciseTimer::unit();
    if (!timer_->arm_after(units_covering(remaining, unit) * unit)) {
        armed_ = false;
        ++degraded_waits_;
        degrade(timer_arming_notice);
        return wait_ms(remaining);
    }
    armed_ = true;
    const auto woken = outcome_of(wait_for_event_or_timer(*event_, *timer_));
    if (woken && *woken == WaitOutcome::TimedOut) {
        armed_ = false;
    }
    return woken;
}

Result<WaitOutcome> EventTimerWaiter::wait_ms(nanoseconds remaining) {
    const std::uint32_t timeout = timeout_ms_for(remaining);
    last_timeout_ms_ = timeout;
    return outcome_of(wait_for_event(*event_, timeout));
}

}  // namespace vokta::platform
