#pragma once
// What the mapping window's mouse capture needs from outside: the window system, the engine's
// motion accumulator and pointer position, the I/O log switch, the clocks and thread creation.
// Each is injected so the capture runs the same over a simulated desktop in tests.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/input/mapping_capture/capture_state.hpp"
#include "desktop/runtime_engine/engine_bridge/native_capture.hpp"
#include "platform/clock.hpp"
#include "platform/error.hpp"
#include "platform/native_input_desktop.hpp"

namespace vokta::mapping_capture {

// Timing of one motion batch, handed to the engine while its I/O log is on.
struct MotionTrace {
    std::vector<Instant> samples;  // at most max_sample_instants
    std::uint64_t all_samples = 0;
    std::uint32_t did_not_fit = 0;
    Instant tick;
    std::chrono::nanoseconds since_previous_tick{0};
    std::chrono::nanoseconds late{0};
    std::optional<Instant> previous_last_sample;
    std::uint32_t flush_hz = 0;
    std::uint32_t empty_ticks = 0;
};

// Opens the window system for one user; its packets go to the sink, which outlives it.
using DesktopFactory =
    std::function<platform::Result<std::shared_ptr<platform::InputDesktop>>(platform::RawInputSink& sink)>;
// True when the engine took the motion.
using AccumulateMotion = std::function<bool(std::int64_t dx, std::int64_t dy, std::optional<MotionTrace> trace)>;
// The engine's published pointer position (thousandths of a percent); taking it clears it.
using TakePointerPosition = std::function<std::optional<runtime_engine::engine_bridge::PercentPoint>()>;
using ThreadSpawner =
    std::function<std::expected<std::thread, std::string>(std::string name, std::function<void()> body)>;
// Waits until the deadline on the monotonic clock or until the stop flag is set.
using WaitUntil = std::function<void(Instant deadline, const std::atomic<bool>& stop)>;

struct CaptureServices {
    DesktopFactory desktops;
    AccumulateMotion accumulate_motion;      // empty: no engine
    std::function<bool()> io_log_enabled;    // empty: off
    TakePointerPosition take_pointer_position;
    const platform::MonotonicClock* monotonic = &platform::system_monotonic_clock();
    const platform::WallClock* wall = &platform::system_wall_clock();
    ThreadSpawner spawn;  // empty: std::thread, named
    WaitUntil wait_until;  // empty: coarse sleep, then a spin on the monotonic clock
};

// Wall-clock milliseconds since the Unix epoch with a fraction; 0 before the epoch.
double wall_clock_ms(const platform::WallClock& wall);

std::expected<std::thread, std::string> spawn_thread(const CaptureServices& services, std::string name,
                                                     std::function<void()> body);

}  // namespace vokta::mapping_capture
