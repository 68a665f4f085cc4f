#pragma once
// The process's native input target: which engine's input queue the native input worker feeds,
// with the capture specification slot the worker re-applies. The engine thread attaches its
// queue at start and detaches it at its end; a late detach by an older engine (stale owner key)
// leaves the newer engine's queue in place.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "desktop/runtime_engine/engine_bridge/native_capture.hpp"

namespace vokta::runtime_engine::engine_bridge {

class EngineInputQueue;

// What the worker reads, all under the target lock.
struct NativeTargetState {
    std::uint64_t owner = 0;
    std::shared_ptr<EngineInputQueue> queue;  // none while no engine is attached
    std::optional<NativeCaptureSpec> capture_spec;
    bool capture_spec_changed = false;
};

class NativeTarget {
public:
    // Replaces (and releases) any attached queue, clears the capture specification, marks it
    // changed and wakes the worker.
    void attach(std::uint64_t owner, std::shared_ptr<EngineInputQueue> queue);

    // Only when `owner` is the attached one: releases the queue, clears the capture specification
    // and wakes the worker. Otherwise nothing changes.
    void detach(std::uint64_t owner);

    // The worker's look at the slot, or a change it makes to it, under the target lock.
    template <class F>
    decltype(auto) with_state(F&& f) {
        const std::scoped_lock lock(mutex_);
        return std::forward<F>(f)(state_);
    }

    // How the worker is asked to read the slot again; none until the worker installs one.
    void set_worker_wake(std::function<void()> wake);

private:
    void wake_worker();

    // The target lock, a leaf; the worker's wake runs after it is released, and a released
    // queue is dropped after it too.
    std::mutex mutex_;
    NativeTargetState state_;
    std::function<void()> worker_wake_;
};

// The one target of the process.
NativeTarget& native_target();

void attach_native_target(std::uint64_t owner, std::shared_ptr<EngineInputQueue> queue);
void detach_native_target(std::uint64_t owner);

}  // namespace vokta::runtime_engine::engine_bridge
