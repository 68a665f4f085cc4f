#pragma once
// Paces a stream of sends to one per interval without drifting: each paced send moves the next
// allowed instant on by one interval from the previous deadline, yet never lets it lag more than
// `slack` behind real time, so a late send does not cause a burst. A quiet interval re-opens the
// gate. The caller passes every instant, so one clock reading serves the poll and the update.
#include <chrono>
#include <cstdint>
#include <optional>

namespace vokta::rate_gate {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::nanoseconds;

// An interval and the slack that goes with it.
struct Pace {
    Duration interval;
    Duration slack;
    friend bool operator==(const Pace&, const Pace&) = default;
};

// The engine's motion gate while relative motion belongs to the aiming mapper: one send per
// 1/cap s (a cap below 2 counts as 1), slack a quarter of that.
Pace aiming_pace(std::uint32_t rate_cap);

// The engine's motion gate for any other owner and at engine start.
inline constexpr Pace idle_motion_pace{std::chrono::milliseconds(8), Duration::zero()};

// The answer of a poll: ready now, or wait until an instant.
struct PollAnswer {
    std::optional<Instant> wait_until;
    [[nodiscard]] bool ready() const { return !wait_until.has_value(); }
};

class RateGate {
public:
    // Throws std::invalid_argument when `interval` is zero or `slack` is not below it; callers
    // guarantee both, so this marks a programming error.
    RateGate(Duration interval, Duration slack);
    explicit RateGate(Pace pace) : RateGate(pace.interval, pace.slack) {}

    // Whether the item that came into being at `produced` may go at `now`. Clears `next` when the
    // stream has been quiet for an interval.
    PollAnswer poll(Instant produced, Instant now);

    // After a paced send at `now`: the new earliest instant of the next paced send.
    Instant next_deadline(Instant now);

    // A send made outside the pacing at `now`; keeps the gate closed around it for an interval.
    void mark(Instant now);

    // New pacing for a live gate; the next deadline is counted from the last paced send.
    void retune(Duration interval, Duration slack);
    void retune(Pace pace) { retune(pace.interval, pace.slack); }

    [[nodiscard]] std::optional<Instant> next() const { return next_; }
    [[nodiscard]] std::optional<Instant> last_paced() const { return last_; }
    [[nodiscard]] std::optional<Instant> last_mark() const { return mark_; }
    [[nodiscard]] Pace pace() const { return {interval_, slack_}; }

private:
    static void check(Duration interval, Duration slack);

    std::optional<Instant> next_;
    std::optional<Instant> mark_;
    std::optional<Instant> last_;
    Duration interval_;
    Duration slack_;
};

}  // namespace vokta::rate_gate
