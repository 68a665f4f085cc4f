#pragma once
// The cloneable handle that wakes a thread sleeping in its PreciseWaiter; any thread may use it.
#include <memory>
#include <utility>

#include "platform/wake_event.hpp"

namespace vokta::precise_wait {

class Waker {
public:
    // A waker that wakes nobody (for owners built before any waiter exists).
    Waker() = default;
    explicit Waker(std::shared_ptr<platform::WakeEvent> event) : event_(std::move(event)) {}

    // Signals the event. A failure is dropped: the sleeper still wakes at its next deadline.
    void wake() const;

    [[nodiscard]] const std::shared_ptr<platform::WakeEvent>& event() const { return event_; }

private:
    std::shared_ptr<platform::WakeEvent> event_;
};

}  // namespace vokta::precise_wait
