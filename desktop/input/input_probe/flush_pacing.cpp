#include "desktop/input/input_probe/flush_pacing.hpp"

#include <algorithm>
#include <thread>

namespace vokta::input_probe {

std::uint32_t clamp_flush_hz(std::uint32_t hz) { return std::clamp(hz, min_flush_hz, max_flush_hz); }

Span flush_period(std::uint32_t hz) {
    return std::chrono::duration_cast<Span>(std::chrono::nanoseconds(1'000'000'000LL / clamp_flush_hz(hz)));
}

Instant effective_deadline(Instant deadline, Instant now, Span period) {
    return now > deadline + period * late_tick_periods ? now : deadline;
}

namespace {

inline void pause_hint() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

class PrecisePacer final : public FlushPacer {
public:
    const platform::MonotonicClock& clock() const override { return platform::system_monotonic_clock(); }

    void wait_until(Instant deadline, const std::atomic<bool>& stop) override {
        const auto& clk = clock();
        const auto remaining = deadline - clk.now();
        if (remaining > std::chrono::milliseconds(2)) {
            std::this_thread::sleep_for(remaining - std::chrono::milliseconds(1));
        }
        while (clk.now() < deadline && !stop.load(std::memory_order_relaxed)) {
            pause_hint();
        }
    }
};

}  // namespace

std::shared_ptr<FlushPacer> precise_flush_pacer() { return std::make_shared<PrecisePacer>(); }

}  // namespace vokta::input_probe
