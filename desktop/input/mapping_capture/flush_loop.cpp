#include "desktop/input/mapping_capture/flush_loop.hpp"

#include <utility>
#include <thread>

#include "common/json/decode.hpp"
#include "common/log/log.hpp"
#include "desktop/base/precise_wait/timer_lease.hpp"
#include "desktop/input/mapping_capture/capture_records.hpp"
#include "desktop/input/mapping_capture/clip_control.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::mapping_capture {

namespace {

void sleep_then_spin(const platform::MonotonicClock& clock, Instant deadline, const std::atomic<bool>& stop) {
    const auto remaining = deadline - clock.now();
    if (remaining > spin_margin) {
        std::this_thread::sleep_for(remaining - spin_margin);
    }
    while (clock.now() < deadline && !stop.load(std::memory_order_relaxed)) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }
}

}  // namespace

std::uint32_t tick_rate(bool motion_to_webview, std::uint32_t stored_hz) {
    return motion_to_webview ? webview_flush_hz : clamp_flush_hz(stored_hz);
}

std::chrono::nanoseconds tick_period(std::uint32_t hz) { return std::chrono::nanoseconds(1'000'000'000LL / hz); }

Instant tick_deadline(Instant deadline, Instant now, std::chrono::nanoseconds period) {
    if (now >= deadline && now - deadline > period * max_late_periods) {
        return now;
    }
    return deadline;
}

FlushLoop::FlushLoop(CaptureShared& shared, const CaptureServices& services,
                     std::shared_ptr<platform::InputDesktop> desktop, Instant start)
    : shared_(shared),
      services_(services),
      desktop_(std::move(desktop)),
      start_(start),
      previous_tick_(start),
      last_reclip_(start) {}

void FlushLoop::run(const std::atomic<bool>& stop) {
    // The sleep primitive here is the ordinary thread sleep; the 1 ms period keeps it short.
    const precise_wait::ScopedTimerLease lease("capture-flush");
    const auto& clock = *services_.monotonic;
    Instant deadline = start_;
    while (!stop.load()) {
        const std::uint32_t hz = tick_rate(shared_.motion_to_webview.load(), shared_.flush_hz.load());
        const auto period = tick_period(hz);
        Instant now = clock.now();
        deadline = tick_deadline(deadline, now, period);
        if (now < deadline) {
            if (services_.wait_until) {
                services_.wait_until(deadline, stop);
            } else {
                sleep_then_spin(clock, deadline, stop);
            }
            if (stop.load()) {
                break;
            }
            now = clock.now();
        }
        const Instant ran_against = deadline;
        deadline += period;
        tick(now, ran_against, hz);
    }
}

void FlushLoop::tick(Instant now, Instant deadline, std::uint32_t hz) {
    const bool io_log = services_.io_log_enabled && services_.io_log_enabled();
    if (io_log != io_log_seen_) {
        io_log_seen_ = io_log;
        const std::scoped_lock lock(shared_.sample_mutex);
        shared_.timing.clear();
        empty_ticks_ = 0;
    }
    if (now - last_reclip_ >= reclip_interval) {
        last_reclip_ = now;
        reclip_check(shared_, *desktop_);
    }
    const auto mode = shared_.mode.load();
    if (mode == CaptureMode::state2) {
        edge_warp(shared_, *desktop_);
    }
    Taken taken = take_motion(io_log, now, deadline, hz);
    previous_tick_ = now;
    if (mode != CaptureMode::state2) {
        return;
    }
    if (taken.dx == 0 && taken.dy == 0 && taken.samples == 0) {
        if (empty_ticks_ != UINT32_MAX) {
            ++empty_ticks_;
        }
        return;
    }
    deliver(std::move(taken));
}

FlushLoop::Taken FlushLoop::take_motion(bool io_log, Instant now, Instant deadline, std::uint32_t hz) {
    Taken taken;
    taken.dx = shared_.sums.dx.exchange(0);
    taken.dy = shared_.sums.dy.exchange(0);
    taken.samples = shared_.sums.pending.exchange(0);
    if (!io_log) {
        return taken;
    }
    MotionTrace trace;
    {
        const std::scoped_lock lock(shared_.sample_mutex);
        auto& timing = shared_.timing;
        trace.samples = std::exchange(timing.instants, {});
        timing.instants.reserve(max_sample_instants);
        trace.all_samples = std::exchange(timing.all_samples, 0);
        trace.did_not_fit = std::exchange(timing.did_not_fit, 0);
        trace.previous_last_sample = timing.last_handed_over;
        if (!trace.samples.empty()) {
            timing.last_handed_over = trace.samples.back();
        }
    }
    trace.tick = now;
    trace.since_previous_tick = now - previous_tick_;
    trace.late = now > deadline ? now - deadline : std::chrono::nanoseconds(0);
    trace.flush_hz = hz;
    trace.empty_ticks = empty_ticks_;
    taken.trace = std::move(trace);
    return taken;
}

void FlushLoop::deliver(Taken taken) {
    if (!shared_.motion_to_webview.load() && services_.accumulate_motion &&
        services_.accumulate_motion(taken.dx, taken.dy, std::move(taken.trace))) {
        ++shared_.counters.flush_emits;
        empty_ticks_ = 0;
        return;
    }
    ++seq_;
    auto* app = shared_.app.load();
    const NativeMotionBatch batch{seq_,       taken.dx,
                                  taken.dy,   static_cast<std::uint64_t>(taken.samples),
                                  "rawinput", wall_clock_ms(*services_.wall)};
    if (app != nullptr && app->emit_to("mapping", motion_event, json::encode_text(batch))) {
        ++shared_.counters.flush_emits;
    } else {
        ++shared_.counters.emit_errors;
    }
}

}  // namespace vokta::mapping_capture
