#include "desktop/runtime_engine/engine_bridge/native_target.hpp"

#include <utility>

namespace vokta::runtime_engine::engine_bridge {

void NativeTarget::attach(std::uint64_t owner, std::shared_ptr<EngineInputQueue> queue) {
    std::shared_ptr<EngineInputQueue> released;
    {
        const std::scoped_lock lock(mutex_);
        released = std::exchange(state_.queue, std::move(queue));
        state_.owner = owner;
        state_.capture_spec.reset();
        state_.capture_spec_changed = true;
    }
    wake_worker();
}

void NativeTarget::detach(std::uint64_t owner) {
    std::shared_ptr<EngineInputQueue> released;
    {
        const std::scoped_lock lock(mutex_);
        if (!state_.queue || state_.owner != owner) {
            return;
        }
        released = std::exchange(state_.queue, nullptr);
        state_.owner = 0;
        state_.capture_spec.reset();
    }
    wake_worker();
}

void NativeTarget::set_worker_wake(std::function<void()> wake) {
    const std::scoped_lock lock(mutex_);
    worker_wake_ = std::move(wake);
}

void NativeTarget::wake_worker() {
    std::function<void()> wake;
    {
        const std::scoped_lock lock(mutex_);
        wake = worker_wake_;
    }
    if (wake) {
        wake();
    }
}

NativeTarget& native_target() {
    static NativeTarget target;
    return target;
}

void attach_native_target(std::uint64_t owner, std::shared_ptr<EngineInputQueue> queue) {
    native_target().attach(owner, std::move(queue));
}

void detach_native_target(std::uint64_t owner) { native_target().detach(owner); }

}  // namespace vokta::runtime_engine::engine_bridge
