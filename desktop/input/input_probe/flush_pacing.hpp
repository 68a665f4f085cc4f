#pragma once
// How the probe's flush thread keeps its rate: an absolute schedule of deadlines that drops
// missed ticks once it falls far behind, and the wait that hits each deadline (a coarse sleep,
// then a short spin). The wait is injected so tests can hand out ticks one by one.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/clock.hpp"

namespace vokta::input_probe {

using Instant = std::chrono::steady_clock::time_point;
using Span = std::chrono::steady_clock::duration;

inline constexpr std::uint32_t min_flush_hz = 30;
inline constexpr std::uint32_t max_flush_hz = 8000;
// More periods late than this and the missed ticks are dropped.
inline constexpr int late_tick_periods = 8;

[[nodiscard]] std::uint32_t clamp_flush_hz(std::uint32_t hz);
[[nodiscard]] Span flush_period(std::uint32_t hz);

// The deadline a tick runs against: `deadline`, or `now` when that is more than eight periods
// past it. The next deadline is the returned one plus one period.
[[nodiscard]] Instant effective_deadline(Instant deadline, Instant now, Span period);

class FlushPacer {
public:
    virtual ~FlushPacer() = default;
    [[nodiscard]] virtual const platform::MonotonicClock& clock() const = 0;
    // Returns at `deadline` or as soon as `stop` is seen set.
    virtual void wait_until(Instant deadline, const std::atomic<bool>& stop) = 0;
};

// Sleeps to a millisecond before the deadline, then spins on the monotonic clock.
std::shared_ptr<FlushPacer> precise_flush_pacer();

}  // namespace vokta::input_probe
