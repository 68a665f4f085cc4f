#pragma once
// The wait of a latency-sensitive worker thread (the engine's, the HID session's): woken by its
// Waker or at a deadline kept by a precise timer, degrading to millisecond time-outs (with one
// warning per waiter) when the timer is missing or cannot be armed.
#include <chrono>
#include <cstdint>
#include <optional>

#include "desktop/base/precise_wait/waker.hpp"
#include "platform/clock.hpp"
#include "platform/error.hpp"
#include "platform/event_wait.hpp"

namespace vokta::precise_wait {

inline constexpr std::string_view log_target = "vokta_lib::precise_wait";

class PreciseWaiter {
public:
    // Fails only when the wake event cannot be made ("CreateEventW: <error text>").
    static platform::Result<PreciseWaiter> create(
        const platform::MonotonicClock& clock = platform::system_monotonic_clock());

    [[nodiscard]] Waker waker() const { return Waker(inner_.waker()); }

    // Until woken (Signaled) or `deadline` passes (TimedOut); without a deadline, until woken.
    // Errors: "WAIT_FAILED: <error text>", "unexpected wait result 0x<code>".
    platform::Result<platform::WaitOutcome> wait_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
        return inner_.wait_until(deadline);
    }

    [[nodiscard]] bool has_timer() const { return inner_.has_timer(); }
    [[nodiscard]] bool timer_armed() const { return inner_.timer_armed(); }
    [[nodiscard]] std::uint64_t degraded_waits() const { return inner_.degraded_waits(); }
    // The time-out of the latest millisecond (degraded) wait.
    [[nodiscard]] std::optional<std::uint32_t> last_timeout_ms() const { return inner_.last_timeout_ms(); }
    // The degradation warning has been logged for this waiter.
    [[nodiscard]] bool warned() const { return inner_.degradation_notice().has_value(); }

private:
    explicit PreciseWaiter(platform::EventTimerWaiter inner) : inner_(std::move(inner)) {}

    platform::EventTimerWaiter inner_;
};

}  // namespace vokta::precise_wait
