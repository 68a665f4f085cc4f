#pragma once
// The engine's timer runtime: a millisecond clock, the pseudo-random source every mapper draws
// from, and one-shot and repeating timers fired only by run_due on the engine thread. Callbacks
// may set and clear timers, their own included; nothing is locked.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/clock.hpp"

namespace vokta::runtime_engine::rt {

using TimerId = std::uint64_t;
using Callback = std::function<void()>;
using Clock = std::function<double()>;

// Deadlines at or beyond this (or not finite) are never due: about 31,700 years of uptime.
inline constexpr double never_due_ms = 1e15;
// At most this many firings per run_due pass, so a zero-delay timer re-armed from its own
// callback cannot hold the engine thread.
inline constexpr std::size_t max_firings_per_pass = 10000;

// One step of xorshift64* with a 53-bit output in [0, 1).
double xorshift_next(std::uint64_t& state);
// The generator's seed: the wall clock's count of 100-nanosecond units since the Unix epoch,
// in nanoseconds, plus one (wrapping), so always odd; a fixed odd constant before 1970.
std::uint64_t wall_clock_seed(const platform::WallClock& clock = platform::system_wall_clock());

class Rt {
public:
    // The system clock (milliseconds since creation) and a wall-clock seed.
    static std::shared_ptr<Rt> create();
    static std::shared_ptr<Rt> create(Clock clock, std::uint64_t seed);

    Rt(Clock clock, std::uint64_t seed);

    [[nodiscard]] double now() const;
    double random();

    TimerId set_timeout(double delay_ms, Callback callback);
    TimerId set_interval(double period_ms, Callback callback);
    void clear_timer(TimerId id);
    void run_due();
    // The earliest deadline that can become due; none without such timers.
    [[nodiscard]] std::optional<double> next_deadline() const;
    [[nodiscard]] std::size_t timer_count() const { return timers_.size(); }

private:
    struct Timer {
        double deadline = 0;
        std::shared_ptr<Callback> callback;
        double period = 0;  // 0: one-shot
    };

    Clock clock_;
    std::unordered_map<TimerId, Timer> timers_;
    TimerId next_id_ = 1;
    std::uint64_t rng_;
    bool cap_logged_ = false;
};

}  // namespace vokta::runtime_engine::rt
