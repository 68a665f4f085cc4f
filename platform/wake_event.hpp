#pragma once
// An auto-reset event: any thread signals it, the one waiting thread is woken. Several signals
// before a wait count as one, and the wait that reports a signal consumes it.
#include <memory>

#include "platform/error.hpp"
#include "platform/native_handle.hpp"

namespace vokta::platform {

class WakeEvent {
    struct Token {
        explicit Token() = default;
    };

public:
    WakeEvent(Token, NativeHandle owned) : handle_(owned) {}
    ~WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;

    // Sets the event; safe from any thread. Signalling an event already set is a success.
    Result<void> signal();

    // For the wait functions of the backend.
    [[nodiscard]] NativeHandle native_handle() const { return handle_; }

private:
    friend Result<std::shared_ptr<WakeEvent>> create_wake_event();
    NativeHandle handle_;
};

// A new event, not set.
Result<std::shared_ptr<WakeEvent>> create_wake_event();

}  // namespace vokta::platform
