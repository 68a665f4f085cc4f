#pragma once
// The raw-input worker of "state2": a thread that opens its own connection to the window system,
// registers the mouse for raw input with the pointer's ordinary events held back, and runs every
// packet through `handle_mouse_packet` until the controller closes it. Relative motion is summed
// for the flush thread; buttons and the wheel go straight to the mapping window as events.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <variant>

#include "desktop/input/mapping_capture/capture_services.hpp"
#include "desktop/input/mapping_capture/capture_state.hpp"
#include "platform/native_input_desktop.hpp"

namespace vokta::mapping_capture {

// Shared between the controller and one worker thread.
class RawInputWorker final : public platform::RawInputSink {
public:
    explicit RawInputWorker(std::uint64_t generation) : generation_(generation) {}

    [[nodiscard]] std::uint64_t generation() const { return generation_; }
    // Non-zero while the worker's input window is up.
    [[nodiscard]] std::uint64_t window() const { return window_.load(); }
    [[nodiscard]] bool panicked() const { return panicked_.load(); }

    // The controller's stop: the flag first, then the close message when the window is up.
    void stop();

    // The thread body.
    void run(CaptureShared& shared, const CaptureServices& services);

    // platform::RawInputSink, called from the window system's reader thread.
    void post(platform::RawInputMessage message) override;

private:
    struct Close {};
    using Message = std::variant<platform::RawInputMessage, Close>;

    void run_loop(CaptureShared& shared, const CaptureServices& services);
    Message next();

    const std::uint64_t generation_;
    std::atomic<std::uint64_t> window_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> panicked_{false};

    std::mutex inbox_mutex_;  // a leaf
    std::condition_variable inbox_ready_;
    std::deque<Message> inbox_;
};

// The input window's handling of one packet: counts it, sums relative motion (taking the sample
// lock only while the I/O log is on) and emits the button and wheel events. Ignored while the
// capture is not active.
void handle_raw_input(CaptureShared& shared, const CaptureServices& services, const platform::RawInputMessage& message);

// Removes the current mouse registration and records who removed it.
void unregister_raw_input(CaptureShared& shared, std::string_view source, std::uint64_t generation);

}  // namespace vokta::mapping_capture
