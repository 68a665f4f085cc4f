#pragma once
// Relative mouse motion that the mapping window's capture measures while the web-view engine
// runs: summed here until the engine thread takes it, so that one `MotionFlush` message waits in
// the engine's channel at most, however fast the capture flushes.
//
// Lock order: the bridge lock before the motion accumulator lock. Stop and cancel take and release
// the accumulator lock before they take the bridge lock; the engine thread takes only this lock.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "desktop/runtime_engine/webview/capture_motion_batch.hpp"
#include "desktop/runtime_engine/webview/webview_channel.hpp"
#include "platform/clock.hpp"

namespace vokta::runtime_engine::webview {

// One take of the engine thread: what had piled up, and when it was taken.
struct TakenMotion {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::optional<AccumulatedMotionBatch> batch;
    std::chrono::steady_clock::time_point at;
};

struct MotionAccumulatorOptions {
    const platform::MonotonicClock* clock = nullptr;  // null: the system's monotonic clock
    // Test seam: runs under the lock in the middle of a merge, where a failure leaves a
    // half-merged state behind.
    std::function<void()> mid_merge;
};

class MotionAccumulator {
public:
    explicit MotionAccumulator(MotionAccumulatorOptions options = {});

    // Accumulation allowed: set by a web-view start, cleared by stop and cancel.
    void set_enabled(bool on) { enabled_.store(on, std::memory_order_release); }
    [[nodiscard]] bool enabled() const { return enabled_.load(std::memory_order_acquire); }

    // A `MotionFlush` has been sent and not yet taken.
    [[nodiscard]] bool flush_pending() const { return flush_pending_.load(std::memory_order_acquire); }
    void clear_flush_pending() { flush_pending_.store(false, std::memory_order_release); }

    // The part of an accumulation that runs under the bridge lock with a web-view engine running:
    // sums and merges, then sends `MotionFlush` through `send_flush` unless one is waiting.
    // `send_flush` answers false when the engine no longer receives; the motion is then dropped
    // and the accumulator emptied. True when the motion was taken over.
    bool accumulate_locked(std::int64_t dx, std::int64_t dy, std::optional<CaptureMotionBatch> batch,
                           const std::function<bool()>& send_flush);

    // Empties the sums and the batch.
    void reset();

    // The accumulator's part of cancel and stop: accumulation disabled, emptied, no flush pending.
    void disable_and_reset();

    // The engine thread's handling of one `MotionFlush`: hands `feed` everything taken, and takes
    // again when motion arrived while the flag was still set and no newer message will come.
    // `feed` runs without the lock held.
    void take(const std::function<void(TakenMotion)>& feed);

    // What the accumulator holds, for tests and diagnostics.
    struct Snapshot {
        std::int64_t dx = 0;
        std::int64_t dy = 0;
        std::optional<AccumulatedMotionBatch> batch;
    };
    [[nodiscard]] Snapshot snapshot() const;

private:
    struct Held {
        std::int64_t dx = 0;
        std::int64_t dy = 0;
        std::optional<AccumulatedMotionBatch> batch;
    };

    // The lock with the state made whole: a holder that failed half-way leaves it emptied.
    std::unique_lock<std::mutex> lock() const;
    void merge(std::optional<CaptureMotionBatch> batch);

    const platform::MonotonicClock* clock_;
    std::function<void()> mid_merge_;
    mutable std::mutex mutex_;  // the motion accumulator lock
    mutable Held held_;
    mutable bool damaged_ = false;  // a holder failed before it finished
    std::atomic<bool> enabled_{false};
    std::atomic<bool> flush_pending_{false};
};

// The process's one accumulator.
MotionAccumulator& process_motion_accumulator();

// The engine bridge as the accumulator sees it.
class MotionBridge {
public:
    virtual ~MotionBridge() = default;
    // Holds the bridge lock while `step` runs with the web-view engine's sender; answers false
    // without running it when no web-view engine runs.
    virtual bool with_webview(const std::function<bool(const WebViewSender&)>& step) = 0;
};

// The capture's hand-over: true when the motion was taken over; false when it was refused
// (accumulation disabled, no web-view engine, or its channel broken), the batch then dropped.
bool accumulate_motion(MotionAccumulator& accumulator, MotionBridge& bridge, std::int64_t dx, std::int64_t dy,
                       std::optional<CaptureMotionBatch> batch);

}  // namespace vokta::runtime_engine::webview
