#pragma once
// The only way into the native engine thread. Any thread pushes engine events, native input
// batches and controls; only the engine thread takes controls, drains, parks and reads the
// statistics. The queue is bounded by a record count and by the byte cost of events, numbers
// its records from 1, merges consecutive relative motion of one capture revision at push time
// (a mouse flood between two engine passes stays one record), and signals the engine's wake
// event only when the engine is parked and the new input needs it.
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "desktop/base/precise_wait/waker.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_control.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_input_record.hpp"
#include "desktop/runtime_engine/engine_bridge/record_ring.hpp"

namespace vokta::runtime_engine::engine_bridge {

enum class PushRefusal : std::uint8_t { Closed, Full };

// The outcome of a native batch, as the native input worker reads it.
enum class BatchOutcome : std::uint8_t { closed = 0, overflow = 2, accepted = 255 };

struct QueueLimits {
    std::uint64_t records = 1024;
    std::uint64_t bytes = 16 * 1024 * 1024;
};

// The counters of the periodic "native_input_stats" record.
struct QueueStats {
    std::uint64_t depth_peak = 0;  // "queueDepthPeak"
    std::uint64_t merges = 0;      // "queueMerges"
    std::uint64_t faults = 0;      // "queueFaults"
    std::uint64_t cancelled = 0;   // "queueCancelledItems"
    friend bool operator==(const QueueStats&, const QueueStats&) = default;
};

class EngineInputQueue {
public:
    static constexpr std::size_t drain_limit = 64;

    explicit EngineInputQueue(precise_wait::Waker wake, QueueLimits limits = {});
    ~EngineInputQueue();
    EngineInputQueue(const EngineInputQueue&) = delete;
    EngineInputQueue& operator=(const EngineInputQueue&) = delete;

    // Queues an event with its cost; its sequence number, or why it was refused (the event is
    // then destroyed).
    std::expected<std::uint64_t, PushRefusal> push_input(EngineInputEvent event, std::uint64_t cost);

    // Posts a barrier at the next sequence number, cancelling what it covers at once, and always
    // wakes the engine.
    void post_control(ControlScope scope, ControlReason reason);

    // Queues one raw-input message's records, all or nothing: a batch that does not fit is
    // dropped whole and cancels all queued native input with an "input_fault" control.
    BatchOutcome push_batch(std::span<const NativeRecord> batch);

    // Sets the wake event; a failure is ignored.
    void signal();

    // Engine side.
    std::optional<EngineControl> take_control();
    // Replaces `out` with up to drain_limit records from the front, oldest first.
    void drain(std::vector<EngineInputRecord>& out);
    // Whether the engine may sleep now; if so it is marked parked. `motion_may_wait`: the engine
    // paces queued motion with a deadline of its own.
    bool try_park(bool motion_may_wait);
    void unpark();
    QueueStats take_stats();
    // Refuses all further input and wakes the engine.
    void close();

    // Observers for the engine's diagnostics and for tests.
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] std::uint64_t bytes_queued() const;
    [[nodiscard]] std::uint64_t next_seq() const;
    [[nodiscard]] bool parked() const;
    [[nodiscard]] bool closed() const;
    [[nodiscard]] std::optional<EngineControl> pending_control() const;

private:
    void post_control_locked(const EngineControl& control);
    void signal_locked() const { wake_.wake(); }

    const precise_wait::Waker wake_;
    const QueueLimits limits_;

    // The queue's one mutex, a leaf: nothing else is locked while it is held (the wake event's
    // signal is a system call, not a lock), so producers may hold their own locks when they push.
    mutable std::mutex mutex_;
    RecordRing<EngineInputRecord> records_;
    std::optional<EngineControl> pending_;
    std::uint64_t next_seq_ = 1;
    std::uint64_t bytes_queued_ = 0;
    std::uint64_t depth_peak_ = 0;
    std::uint64_t merges_ = 0;
    std::uint64_t faults_ = 0;
    std::uint64_t cancelled_ = 0;
    bool closed_ = false;
    bool parked_ = false;
    bool wake_on_motion_ = false;
    bool control_posted_ = false;
};

}  // namespace vokta::runtime_engine::engine_bridge
