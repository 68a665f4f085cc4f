#pragma once
// The flush thread of the capture: ticks on an absolute schedule at the capture's rate, keeps the
// confinement in place, pulls the cursor off the edges in "state2" and hands each tick's summed
// motion to the engine's accumulator or, when the engine does not take it or the web app asked
// for it, to the mapping window as one motion event.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "desktop/input/mapping_capture/capture_services.hpp"
#include "desktop/input/mapping_capture/capture_state.hpp"
#include "platform/native_input_desktop.hpp"

namespace vokta::mapping_capture {

inline constexpr std::uint32_t max_late_periods = 8;
inline constexpr auto spin_margin = std::chrono::microseconds(80);

// The tick rate: 125 Hz while motion goes to the web app, else the stored rate clamped.
std::uint32_t tick_rate(bool motion_to_webview, std::uint32_t stored_hz);
std::chrono::nanoseconds tick_period(std::uint32_t hz);

// The deadline a tick runs against when it starts at `now`: a tick more than 8 periods late
// drops the missed ones and runs against now.
Instant tick_deadline(Instant deadline, Instant now, std::chrono::nanoseconds period);

class FlushLoop {
public:
    FlushLoop(CaptureShared& shared, const CaptureServices& services, std::shared_ptr<platform::InputDesktop> desktop,
              Instant start);

    // The thread body: ticks until the stop flag is set.
    void run(const std::atomic<bool>& stop);

    // One tick that starts at `now` against the deadline `deadline` (lateness is now - deadline).
    void tick(Instant now, Instant deadline, std::uint32_t hz);

    [[nodiscard]] std::uint32_t seq() const { return seq_; }
    [[nodiscard]] std::uint32_t empty_ticks() const { return empty_ticks_; }

private:
    struct Taken {
        std::int64_t dx = 0;
        std::int64_t dy = 0;
        std::int64_t samples = 0;
        std::optional<MotionTrace> trace;
    };

    Taken take_motion(bool io_log, Instant now, Instant deadline, std::uint32_t hz);
    void deliver(Taken taken);

    CaptureShared& shared_;
    const CaptureServices& services_;
    std::shared_ptr<platform::InputDesktop> desktop_;
    const Instant start_;
    Instant previous_tick_;
    Instant last_reclip_;
    bool io_log_seen_ = false;
    std::uint32_t seq_ = 0;
    std::uint32_t empty_ticks_ = 0;
};

}  // namespace vokta::mapping_capture
