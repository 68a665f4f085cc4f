#pragma once
// A second X connection that hears XInput2 raw key presses, button presses and motion of every
// master device on the root window, stamping each on arrival. Raw events reach every client that
// selected them together, so a stamp here marks when the X server was done with an injected event
// and the program under test could read it too.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vokta::testing::x_injector {

class RawEventWatch {
public:
    using Clock = std::chrono::steady_clock;
    enum class Kind { KeyDown, ButtonDown, Motion };
    struct RawEvent {
        Kind kind = Kind::Motion;
        unsigned detail = 0;  // the keycode or button; 0 for motion
        Clock::time_point seen_at{};
    };

    // None when the display cannot be opened or has no XInput 2.2; selection is in force on return.
    static std::unique_ptr<RawEventWatch> open(const std::string& display);
    ~RawEventWatch();
    RawEventWatch(const RawEventWatch&) = delete;
    RawEventWatch& operator=(const RawEventWatch&) = delete;

    // The first event of `kind` (and `detail`, when given) seen after `after`; none at the timeout.
    std::optional<Clock::time_point> wait_for(Kind kind, std::optional<unsigned> detail, Clock::time_point after,
                                              std::chrono::milliseconds timeout);
    std::optional<Clock::time_point> wait_key_press(unsigned keycode, Clock::time_point after,
                                                    std::chrono::milliseconds timeout) {
        return wait_for(Kind::KeyDown, keycode, after, timeout);
    }
    std::optional<Clock::time_point> wait_motion(Clock::time_point after, std::chrono::milliseconds timeout) {
        return wait_for(Kind::Motion, std::nullopt, after, timeout);
    }

private:
    RawEventWatch(void* display, int opcode, int stop_read, int stop_write);
    void run();
    void record(Kind kind, unsigned detail, Clock::time_point seen_at);

    void* display_;
    int opcode_;
    int stop_read_;
    int stop_write_;
    // Events kept for waiters; the oldest go first past this many, so a long run stays bounded.
    static constexpr std::size_t kKept = 4096;
    std::mutex mutex_;  // guards events_
    std::condition_variable arrived_;
    std::deque<RawEvent> events_;
    std::thread reader_;
};

}  // namespace vokta::testing::x_injector
