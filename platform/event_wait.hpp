#pragma once
// The wait of a thread that sleeps until it is woken or a deadline passes. Deadlines are kept by
// a precise timer when the OS grants one; without it (or when arming it fails) the wait falls
// back to whole-millisecond time-outs, rounded up so it never wakes early.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/error.hpp"
#include "platform/precise_timer.hpp"
#include "platform/wake_event.hpp"

namespace vokta::platform {

enum class WaitOutcome : std::uint8_t { Signaled, TimedOut };

// The longest finite millisecond time-out: one less than the OS's "wait forever".
inline constexpr std::uint32_t longest_timeout_ms = 4'294'967'294U;

// The millisecond time-out for a wait with `remaining` left: rounded up, capped at
// longest_timeout_ms, 0 when nothing is left.
std::uint32_t timeout_ms_for(std::chrono::nanoseconds remaining);

inline constexpr std::string_view timer_unavailable_notice = "high-resolution waitable timer unavailable";
inline constexpr std::string_view timer_arming_notice = "arming the high-resolution waitable timer failed";

// Owned and waited on by one thread; the waker may be handed to any number of other threads.
class EventTimerWaiter {
public:
    // Called at most once per waiter, with one of the notices above, the first time waits degrade.
    using DegradationHandler = std::function<void(std::string_view reason)>;

    // Fails only when the event cannot be made ("CreateEventW: <error text>"); a missing timer
    // just means degraded waits, and the handler hears of it before create returns.
    static Result<EventTimerWaiter> create(const MonotonicClock& clock = system_monotonic_clock(),
                                           DegradationHandler on_degraded = {});

    // The event that wakes this waiter; signal it from any thread.
    [[nodiscard]] const std::shared_ptr<WakeEvent>& waker() const { return event_; }

    // Sleeps until the event is signalled or `deadline` (on the injected clock) passes; without a
    // deadline, until signalled. A deadline already passed times out at once, leaving a pending
    // signal for the next wait.
    Result<WaitOutcome> wait_until(std::optional<std::chrono::steady_clock::time_point> deadline);

    [[nodiscard]] bool has_timer() const { return timer_ != nullptr; }
    [[nodiscard]] bool timer_armed() const { return armed_; }
    // Deadline waits that fell back to millisecond time-outs.
    [[nodiscard]] std::uint64_t degraded_waits() const { return degraded_waits_; }
    // The notice given so far, if any.
    [[nodiscard]] std::optional<std::string_view> degradation_notice() const { return notice_; }
    // The time-out of the latest millisecond wait.
    [[nodiscard]] std::optional<std::uint32_t> last_timeout_ms() const { return last_timeout_ms_; }

private:
    EventTimerWaiter(std::shared_ptr<WakeEvent> event, std::unique_ptr<PreciseTimer> timer, const MonotonicClock& clock,
                     DegradationHandler on_degraded);

    void degrade(std::string_view reason);
    Result<WaitOutcome> wait_ms(std::chrono::nanoseconds remaining);

    std::shared_ptr<WakeEvent> event_;
    std::unique_ptr<PreciseTimer> timer_;
    const MonotonicClock* clock_;
    DegradationHandler on_degraded_;
    bool armed_ = false;
    std::uint64_t degraded_waits_ = 0;
    std::optional<std::string_view> notice_;
    std::optional<std::uint32_t> last_timeout_ms_;
};

}  // namespace vokta::platform
