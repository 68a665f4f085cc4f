#pragma once
// The input probe: a diagnostic twin of the mapping window's mouse capture that measures whether
// native mouse capture works on this PC. It confines the cursor to its own window
// "native-probe", sums raw mouse motion in "state2", ticks a flush thread at the chosen rate and
// reports counters, rates and emit timings instead of feeding the engine.
//
// Lock order: control, then running; control, then the rectangle lock; control, then desktop. The raw-input
// sink and the flush thread meet the controller through atomics only.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "desktop/input/input_probe/flush_pacing.hpp"
#include "desktop/input/input_probe/probe_records.hpp"
#include "desktop/input/mapping_capture/raw_input_users.hpp"
#include "platform/clock.hpp"
#include "platform/error.hpp"
#include "platform/native_input_desktop.hpp"

namespace vokta::input_probe {

inline constexpr std::string_view probe_window_label = "native-probe";
inline constexpr std::string_view probe_motion_event = "vokta://native-probe-motion";

// What the probe needs of the window shell.
class ProbeHost {
public:
    virtual ~ProbeHost() = default;
    // None when no window "native-probe" exists; an error when its native handle is unavailable.
    virtual std::optional<platform::Result<platform::WindowId>> probe_window() = 0;
    // Sends "vokta://native-probe-motion" with this payload to the probe window only.
    virtual platform::Result<void> emit_motion(std::string payload_json) = 0;
};

// Opens the window system once for the probe; its raw packets go to the sink.
using DesktopFactory =
    std::function<platform::Result<std::shared_ptr<platform::InputDesktop>>(platform::RawInputSink& sink)>;
// Starts a named thread; throws std::system_error when it cannot.
using ThreadSpawner = std::function<std::thread(std::string name, std::function<void()> body)>;

ThreadSpawner plain_thread_spawner();

struct ProbeParts {
    std::shared_ptr<ProbeHost> host;
    DesktopFactory desktops;
    std::shared_ptr<mapping_capture::RawInputUsers> users;
    const platform::WallClock* wall_clock = nullptr;  // the system's when none
    std::shared_ptr<FlushPacer> pacer;                // the precise one when none
    ThreadSpawner spawn;                              // plain threads when none
    // Told each time the active flag changes, for a user that keeps its own copy of it.
    std::function<void(bool)> on_active_change;
};

class NativeCaptureProbe {
public:
    explicit NativeCaptureProbe(ProbeParts parts);
    // Stops and joins whatever runs.
    ~NativeCaptureProbe();
    NativeCaptureProbe(const NativeCaptureProbe&) = delete;
    NativeCaptureProbe& operator=(const NativeCaptureProbe&) = delete;

    std::expected<ProbeStats, std::string> start(const ProbeStartArgs& args);
    ProbeStats stop();
    // Frees the confinement and the registration now; the threads end on their own.
    void force_release();
    [[nodiscard]] ProbeStats stats();
    [[nodiscard]] bool active() const { return active_.load(); }

private:
    struct RunControl;
    struct Running;
    class Sink;

    std::shared_ptr<platform::InputDesktop> desktop();
    std::expected<std::shared_ptr<platform::InputDesktop>, std::string> open_desktop();
    std::optional<platform::ScreenRect> expected_clip(platform::InputDesktop& desktop);
    void apply_clip(platform::InputDesktop& desktop, const platform::ScreenRect& rect);
    void store_expected(const platform::ScreenRect& rect);
    [[nodiscard]] platform::ScreenRect stored_expected() const;
    void free_confinement();
    void unregister_raw_input();
    ProbeStats stop_locked();
    void set_active(bool active);

    void raw_input_thread(const std::shared_ptr<RunControl>& control, std::shared_ptr<platform::InputDesktop> desktop);
    void flush_loop(const std::shared_ptr<RunControl>& control, std::shared_ptr<platform::InputDesktop> desktop,
                    std::uint32_t hz);
    struct TickOutcome;
    TickOutcome flush_tick(platform::InputDesktop& desktop, std::uint32_t& seq);
    void edge_warp(platform::InputDesktop& desktop);
    void reclip_check(platform::InputDesktop& desktop);
    void on_raw_input(const platform::RawInputMessage& message);

    const std::shared_ptr<ProbeHost> host_;
    const DesktopFactory desktops_;
    const std::shared_ptr<mapping_capture::RawInputUsers> users_;
    const platform::WallClock& wall_clock_;
    const std::shared_ptr<FlushPacer> pacer_;
    const ThreadSpawner spawn_;
    const std::function<void(bool)> on_active_change_;
    std::unique_ptr<Sink> sink_;

    std::mutex control_mutex_;  // one start or stop at a time

    std::mutex desktop_mutex_;
    std::shared_ptr<platform::InputDesktop> desktop_;  // opened by the first start, kept

    std::mutex running_mutex_;
    std::unique_ptr<Running> running_;

    std::mutex spec_mutex_;
    std::optional<CssRect> rect_;  // device-independent pixels

    std::atomic<bool> active_{false};
    std::atomic<std::uint8_t> mode_{0};
    std::atomic<bool> emit_{true};
    std::atomic<bool> registered_{false};
    std::atomic<platform::WindowId> window_{0};
    std::atomic<std::int64_t> flush_start_ns_;  // no_flush_start while no flush thread runs
    std::atomic<std::int64_t> expected_[4]{0, 0, 0, 0};

    std::atomic<std::uint64_t> wm_input_total_{0};
    std::atomic<std::uint64_t> rel_samples_{0};
    std::atomic<std::uint64_t> abs_samples_dropped_{0};
    std::atomic<std::uint64_t> flush_ticks_{0};
    std::atomic<std::uint64_t> flush_emits_{0};
    std::atomic<std::uint64_t> emit_errors_{0};
    std::atomic<std::uint64_t> emit_us_total_{0};
    std::atomic<std::uint64_t> emit_us_max_{0};
    std::atomic<std::uint64_t> warps_{0};
    std::atomic<std::uint64_t> reclips_{0};
    std::atomic<std::int64_t> dx_sum_{0};
    std::atomic<std::int64_t> dy_sum_{0};
    std::atomic<std::uint64_t> pending_{0};
};

}  // namespace vokta::input_probe
