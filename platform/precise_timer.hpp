#pragma once
// A one-shot timer on the monotonic clock, finer than the millisecond time-outs of ordinary waits.
// It is waited on together with a wake event (see event_wait.hpp).
#include <chrono>
#include <memory>

#include "platform/error.hpp"
#include "platform/native_handle.hpp"

namespace vokta::platform {

class PreciseTimer {
    struct Token {
        explicit Token() = default;
    };

public:
    PreciseTimer(Token, NativeHandle owned) : handle_(owned) {}
    ~PreciseTimer();
    PreciseTimer(const PreciseTimer&) = delete;
    PreciseTimer& operator=(const PreciseTimer&) = delete;

    // The timer's resolution: spans are rounded up to whole units.
    static std::chrono::nanoseconds unit();

    // Fires once, `after` from now, replacing any earlier arming and clearing a firing not yet
    // waited for. A zero or negative span fires as soon as possible.
    Result<void> arm_after(std::chrono::nanoseconds after);

    // Disarms it, clearing a firing not yet waited for.
    Result<void> cancel();

    [[nodiscard]] NativeHandle native_handle() const { return handle_; }

private:
    friend Result<std::unique_ptr<PreciseTimer>> create_precise_timer();
    NativeHandle handle_;
};

// A new timer, not armed.
Result<std::unique_ptr<PreciseTimer>> create_precise_timer();

}  // namespace vokta::platform
