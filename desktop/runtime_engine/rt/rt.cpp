#include "desktop/runtime_engine/rt/rt.hpp"

#include <chrono>
#include <cmath>
#include <utility>

#include "common/log/log.hpp"
#include "platform/clock.hpp"

namespace vokta::runtime_engine::rt {

namespace {

constexpr std::string_view log_target = "vokta_lib::runtime_engine::rt";

bool can_be_due(double deadline) { return std::isfinite(deadline) && deadline < never_due_ms; }

}  // namespace

double xorshift_next(std::uint64_t& state) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const std::uint64_t out = state * 0x2545F4914F6CDD1DULL;
    return static_cast<double>(out >> 11) * 0x1.0p-53;
}

std::uint64_t wall_clock_seed(const platform::WallClock& clock) {
    const auto since_epoch = clock.now().time_since_epoch();
    if (since_epoch.count() < 0) {
        return 0x9E3779B97F4A7C15ULL;
    }
    // The system time the seed is defined by counts 100-nanosecond units; a finer clock is cut
    // down to them, which keeps the nanosecond count even and the seed odd.
    using units = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    const auto count = std::chrono::duration_cast<units>(since_epoch).count();
    return static_cast<std::uint64_t>(count) * 100U + 1U;
}

std::shared_ptr<Rt> Rt::create() {
    const platform::MonotonicClock& clock = platform::system_monotonic_clock();
    const auto base = clock.now();
    return create(
        [&clock, base] {
            const auto now = clock.now();
            if (now < base) {
                return 0.0;
            }
            return std::chrono::duration<double, std::milli>(now - base).count();
        },
        wall_clock_seed());
}

std::shared_ptr<Rt> Rt::create(Clock clock, std::uint64_t seed) { return std::make_shared<Rt>(std::move(clock), seed); }

Rt::Rt(Clock clock, std::uint64_t seed) : clock_(std::move(clock)), rng_(seed) {}

double Rt::now() const { return clock_(); }

double Rt::random() { return xorshift_next(rng_); }

TimerId Rt::set_timeout(double delay_ms, Callback callback) {
    const TimerId id = next_id_++;
    const double delay = delay_ms > 0 ? delay_ms : 0.0;
    timers_.emplace(id, Timer{now() + delay, std::make_shared<Callback>(std::move(callback)), 0.0});
    return id;
}

TimerId Rt::set_interval(double period_ms, Callback callback) {
    const TimerId id = next_id_++;
    const double period = period_ms > 1 ? period_ms : 1.0;
    timers_.emplace(id, Timer{now() + period, std::make_shared<Callback>(std::move(callback)), period});
    return id;
}

void Rt::clear_timer(TimerId id) { timers_.erase(id); }

void Rt::run_due() {
    for (std::size_t fired = 0;; ++fired) {
        const double t = now();
        auto chosen = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            const Timer& timer = it->second;
            if (!can_be_due(timer.deadline) || !(timer.deadline <= t)) {
                continue;
            }
            if (chosen == timers_.end() || timer.deadline < chosen->second.deadline ||
                (timer.deadline == chosen->second.deadline && it->first < chosen->first)) {
                chosen = it;
            }
        }
        if (chosen == timers_.end()) {
            return;
        }
        if (fired == max_firings_per_pass) {
            if (!cap_logged_) {
                cap_logged_ = true;
                VOKTA_LOG_WARN(log_target, "timer pass cap reached; due timers wait for the next pass",
                               {"cap", static_cast<std::uint64_t>(max_firings_per_pass)});
            }
            return;
        }
        Timer timer = std::move(chosen->second);
        const TimerId id = chosen->first;
        timers_.erase(chosen);
        std::shared_ptr<Callback> callback = timer.callback;
        if (timer.period > 0) {
            timer.deadline += timer.period;
            timers_.emplace(id, std::move(timer));
        }
        (*callback)();
    }
}

std::optional<double> Rt::next_deadline() const {
    std::optional<double> earliest;
    for (const auto& [id, timer] : timers_) {
        if (can_be_due(timer.deadline) && (!earliest || timer.deadline < *earliest)) {
            earliest = timer.deadline;
        }
    }
    return earliest;
}

}  // namespace vokta::runtime_engine::rt
