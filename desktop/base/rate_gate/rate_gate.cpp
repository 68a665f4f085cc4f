#include "desktop/base/rate_gate/rate_gate.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace vokta::rate_gate {

namespace {

// Instant plus a non-negative span, held at the clock's last instant instead of overflowing.
Instant saturating_add(Instant at, Duration span) {
    const auto room = Instant::max() - at;
    return span >= room ? Instant::max() : at + span;
}

// How long after `since` the item was produced; zero when it came first.
Duration elapsed(Instant since, Instant produced) { return produced > since ? produced - since : Duration::zero(); }

}  // namespace

Pace aiming_pace(std::uint32_t rate_cap) {
    const std::int64_t cap = std::max<std::uint32_t>(rate_cap, 1);
    const Duration interval(1'000'000'000 / cap);
    return {interval, interval / 4};
}

RateGate::RateGate(Duration interval, Duration slack) : interval_(interval), slack_(slack) { check(interval, slack); }

void RateGate::check(Duration interval, Duration slack) {
    if (interval <= Duration::zero()) {
        throw std::invalid_argument("rate gate interval must be non-zero");
    }
    if (slack < Duration::zero() || slack >= interval) {
        throw std::invalid_argument("rate gate slack must be below the interval");
    }
}

PollAnswer RateGate::poll(Instant produced, Instant now) {
    const bool recently_marked = mark_ && elapsed(*mark_, produced) < interval_;
    const bool recently_paced = last_ && elapsed(*last_, produced) < interval_;
    if (!recently_marked && !recently_paced) {
        next_.reset();
    }
    if (next_ && now < *next_) {
        return {next_};
    }
    return {};
}

Instant RateGate::next_deadline(Instant now) {
    const Instant from_now = saturating_add(now, interval_);
    if (!next_) {
        next_ = from_now;
    } else {
        // now + interval - slack, written so it cannot pass the end of the clock.
        const Instant lag_bound = from_now == Instant::max() ? from_now : from_now - slack_;
        next_ = std::max(saturating_add(*next_, interval_), lag_bound);
    }
    last_ = now;
    return *next_;
}

void RateGate::mark(Instant now) { mark_ = now; }

void RateGate::retune(Duration interval, Duration slack) {
    check(interval, slack);
    interval_ = interval;
    slack_ = slack;
    if (last_) {
        next_ = saturating_add(*last_, interval_);
    } else {
        next_.reset();
    }
}

}  // namespace vokta::rate_gate
