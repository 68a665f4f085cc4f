#pragma once
// Test doubles of the probe's surroundings: a host that records the motion events, a pacer
// that hands out flush ticks one at a time on a hand-driven clock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/json/decode.hpp"
#include "desktop/input/input_probe/native_capture_probe.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::input_probe::testing {

class RecordingHost final : public ProbeHost {
public:
    std::optional<platform::Result<platform::WindowId>> probe_window() override {
        const std::scoped_lock lock(mutex_);
        return window_;
    }

    platform::Result<void> emit_motion(std::string payload_json) override {
        const std::scoped_lock lock(mutex_);
        if (fail_emits_) {
            return std::unexpected(platform::Error{0, "window shell stopped"});
        }
        auto batch = json::decode_text<ProbeMotionBatch>(payload_json);
        if (batch) {
            batches_.push_back(*batch);
        }
        return {};
    }

    void set_window(std::optional<platform::Result<platform::WindowId>> window) {
        const std::scoped_lock lock(mutex_);
        window_ = std::move(window);
    }
    void fail_emits(bool fail) {
        const std::scoped_lock lock(mutex_);
        fail_emits_ = fail;
    }
    std::vector<ProbeMotionBatch> batches() {
        const std::scoped_lock lock(mutex_);
        return batches_;
    }

private:
    std::mutex mutex_;
    std::optional<platform::Result<platform::WindowId>> window_;
    bool fail_emits_ = false;
    std::vector<ProbeMotionBatch> batches_;
};

// Each released tick moves the clock to the deadline waited for. The flush thread is back at its
// wait once a tick is over, batch handed to the host included, so `settled` tells when the ticks
// released so far are done, and `waits` how often the thread came to wait at all (the first tick
// of a run takes no permit, so only that tells when it is over).
class GatedPacer final : public FlushPacer {
public:
    const platform::MonotonicClock& clock() const override { return clock_; }

    void wait_until(Instant deadline, const std::atomic<bool>& stop) override {
        std::unique_lock lock(mutex_);
        done_ = taken_;
        ++waits_;
        while (permits_ == 0) {
            if (stop.load()) {
                return;
            }
            changed_.wait_for(lock, std::chrono::milliseconds(1));
        }
        --permits_;
        ++taken_;
        if (clock_.now() < deadline) {
            clock_.set(deadline);
        }
    }

    // Lets `ticks` more ticks run; answers the count of finished ticks that means all of them ran.
    std::uint64_t release(int ticks) {
        std::uint64_t target = 0;
        {
            const std::scoped_lock lock(mutex_);
            permits_ += ticks;
            target = taken_ + static_cast<std::uint64_t>(permits_);
        }
        changed_.notify_all();
        return target;
    }

    bool settled(std::uint64_t target) {
        const std::scoped_lock lock(mutex_);
        return done_ >= target;
    }

    std::uint64_t waits() {
        const std::scoped_lock lock(mutex_);
        return waits_;
    }

    vokta::testing::FakeMonotonicClock& fake_clock() { return clock_; }

private:
    vokta::testing::FakeMonotonicClock clock_{Instant{std::chrono::seconds(100)}};
    std::mutex mutex_;
    std::condition_variable changed_;
    int permits_ = 0;
    std::uint64_t taken_ = 0;  // permits the flush thread took
    std::uint64_t done_ = 0;   // of those, the ones whose tick ended before it waited again
    std::uint64_t waits_ = 0;  // times the flush thread came to wait
};

}  // namespace vokta::input_probe::testing
