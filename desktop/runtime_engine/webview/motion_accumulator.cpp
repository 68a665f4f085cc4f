#include "desktop/runtime_engine/webview/motion_accumulator.hpp"

#include <algorithm>
#include <concepts>
#include <limits>
#include <utility>

#include "common/log/log.hpp"
#include "desktop/runtime_engine/webview/log_target.hpp"

namespace vokta::runtime_engine::webview {

namespace {

template <std::integral T>
T saturating_add(T a, T b) {
    T sum{};
    if (__builtin_add_overflow(a, b, &sum)) {
        return (b > T{0}) ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    }
    return sum;
}

std::uint32_t saturating_u32(std::size_t value) {
    return value > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                             : static_cast<std::uint32_t>(value);
}

}  // namespace

MotionInstant MotionInstant::from(std::chrono::nanoseconds span) {
    const std::int64_t ns = std::max<std::int64_t>(span.count(), 0);
    return MotionInstant{static_cast<std::uint64_t>(ns / 1'000'000'000),
                         static_cast<std::uint32_t>(ns % 1'000'000'000)};
}

MotionInstant MotionInstant::from(std::chrono::steady_clock::time_point at) {
    return from(std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()));
}

MotionAccumulator::MotionAccumulator(MotionAccumulatorOptions options)
    : clock_(options.clock != nullptr ? options.clock : &platform::system_monotonic_clock()),
      mid_merge_(std::move(options.mid_merge)) {}

std::unique_lock<std::mutex> MotionAccumulator::lock() const {
    std::unique_lock guard(mutex_);
    if (damaged_) {
        // A holder failed half-way through a merge: what it left is not trustworthy, so the
        // accumulator starts empty rather than failing every later caller.
        held_ = Held{};
        damaged_ = false;
        VOKTA_LOG_WARN(log_target, "motion accumulator emptied after a failed holder");
    }
    return guard;
}

void MotionAccumulator::merge(std::optional<CaptureMotionBatch> batch) {
    if (!batch) {
        return;
    }
    if (!held_.batch) {
        AccumulatedMotionBatch first{std::move(*batch), MotionInstant::from(clock_->now()), 1};
        std::vector<MotionInstant>& samples = first.batch.samples;
        if (samples.size() > max_kept_samples) {
            first.batch.dropped = saturating_add(first.batch.dropped,
                                                 saturating_u32(samples.size() - max_kept_samples));
            samples.resize(max_kept_samples);
        }
        samples.reserve(max_kept_samples);
        held_.batch = std::move(first);
        return;
    }
    AccumulatedMotionBatch& held = *held_.batch;
    CaptureMotionBatch& into = held.batch;
    held.merged = saturating_add(held.merged, std::uint32_t{1});
    into.samples_counted = saturating_add(into.samples_counted, batch->samples_counted);
    const std::size_t room = max_kept_samples - std::min(into.samples.size(), max_kept_samples);
    const std::size_t kept = std::min(room, batch->samples.size());
    into.samples.insert(into.samples.end(), batch->samples.begin(),
                        batch->samples.begin() + static_cast<std::ptrdiff_t>(kept));
    into.dropped = saturating_add(into.dropped,
                                  saturating_add(batch->dropped, saturating_u32(batch->samples.size() - kept)));
    into.flush_at = batch->flush_at;
    into.flush_tick = batch->flush_tick;
    into.flush_late_max = std::max(into.flush_late_max, batch->flush_late_max);
    into.flush_hz = batch->flush_hz;
    into.empty_ticks = saturating_add(into.empty_ticks, batch->empty_ticks);
}

bool MotionAccumulator::accumulate_locked(std::int64_t dx, std::int64_t dy, std::optional<CaptureMotionBatch> batch,
                                          const std::function<bool()>& send_flush) {
    {
        const std::unique_lock guard = lock();
        damaged_ = true;
        held_.dx = saturating_add(held_.dx, dx);
        held_.dy = saturating_add(held_.dy, dy);
        if (mid_merge_) {
            mid_merge_();
        }
        merge(std::move(batch));
        damaged_ = false;
    }
    if (flush_pending_.exchange(true, std::memory_order_acq_rel)) {
        return true;
    }
    if (send_flush()) {
        return true;
    }
    clear_flush_pending();
    reset();
    return false;
}

void MotionAccumulator::reset() {
    std::optional<AccumulatedMotionBatch> dropped;
    const std::unique_lock guard = lock();
    held_.dx = 0;
    held_.dy = 0;
    dropped = std::exchange(held_.batch, std::nullopt);
}

void MotionAccumulator::disable_and_reset() {
    set_enabled(false);
    reset();
    clear_flush_pending();
}

void MotionAccumulator::take(const std::function<void(TakenMotion)>& feed) {
    for (;;) {
        Held taken;
        {
            const std::unique_lock guard = lock();
            taken = std::exchange(held_, Held{});
        }
        const std::chrono::steady_clock::time_point at = clock_->now();
        clear_flush_pending();
        if (taken.batch || taken.dx != 0 || taken.dy != 0) {
            feed(TakenMotion{taken.dx, taken.dy, std::move(taken.batch), at});
        }
        {
            const std::unique_lock guard = lock();
            if (!held_.batch && held_.dx == 0 && held_.dy == 0) {
                return;
            }
        }
        if (flush_pending_.exchange(true, std::memory_order_acq_rel)) {
            return;
        }
    }
}

MotionAccumulator::Snapshot MotionAccumulator::snapshot() const {
    const std::unique_lock guard = lock();
    return Snapshot{held_.dx, held_.dy, held_.batch};
}

MotionAccumulator& process_motion_accumulator() {
    static MotionAccumulator accumulator;
    return accumulator;
}

bool accumulate_motion(MotionAccumulator& accumulator, MotionBridge& bridge, std::int64_t dx, std::int64_t dy,
                       std::optional<CaptureMotionBatch> batch) {
    if (!accumulator.enabled()) {
        return false;
    }
    return bridge.with_webview([&](const WebViewSender& sender) {
        return accumulator.accumulate_locked(dx, dy, std::move(batch),
                                             [&sender] { return sender.send(MotionFlushMessage{}); });
    });
}

}  // namespace vokta::runtime_engine::webview
