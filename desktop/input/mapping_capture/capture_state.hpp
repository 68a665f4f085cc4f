#pragma once
// The process-wide state of the mapping window's mouse capture, shared by the controller, the
// raw-input worker and the flush thread. The hot fields are lock-free atomics; the stored
// rectangle, the sample timing list and the two texts sit behind their own locks.
//
// Lock order: running, then detached; running, then the rectangle lock (spec_mutex);
// running, then last-unregister; last-unregister, then force-release. The sample lock and the
// registration lock are leaves.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/runtime_engine/engine_bridge/native_capture.hpp"
#include "platform/native_input_desktop.hpp"

namespace vokta::platform::window_shell {
class AppHandle;
}

namespace vokta::mapping_capture {

using Instant = std::chrono::steady_clock::time_point;

enum class CaptureMode : std::uint8_t { off = 0, state1 = 1, state2 = 2 };

std::string_view mode_text(CaptureMode mode);
// Only "state1" and "state2" start a capture.
std::optional<CaptureMode> start_mode(std::string_view text);

inline constexpr std::uint32_t min_flush_hz = 30;
inline constexpr std::uint32_t max_flush_hz = 1000;
inline constexpr std::uint32_t webview_flush_hz = 125;
inline constexpr std::size_t max_sample_instants = 64;

std::uint32_t clamp_flush_hz(std::uint32_t hz);

struct Counters {
    std::atomic<std::uint64_t> wm_input_total{0};
    std::atomic<std::uint64_t> rel_samples{0};
    std::atomic<std::uint64_t> abs_samples_dropped{0};
    std::atomic<std::uint64_t> flush_emits{0};
    std::atomic<std::uint64_t> emit_errors{0};
    std::atomic<std::uint64_t> warps{0};
    std::atomic<std::uint64_t> reclips{0};

    void reset();
};

// Relative motion summed since the last flush tick.
struct MotionSums {
    std::atomic<std::int64_t> dx{0};
    std::atomic<std::int64_t> dy{0};
    std::atomic<std::int64_t> pending{0};

    void reset();
};

// Arrival instants of the relative samples, kept only while the engine's I/O log is on.
struct SampleTiming {
    std::vector<Instant> instants;  // at most max_sample_instants, reserved once
    std::uint32_t did_not_fit = 0;
    std::uint64_t all_samples = 0;
    std::optional<Instant> last_handed_over;

    void clear();
};

// The last computed screen rectangle; all zero while stopped.
struct ExpectedClip {
    std::atomic<std::int64_t> left{0};
    std::atomic<std::int64_t> top{0};
    std::atomic<std::int64_t> right{0};
    std::atomic<std::int64_t> bottom{0};

    void store(const platform::ScreenRect& rect);
    [[nodiscard]] platform::ScreenRect load() const;
    [[nodiscard]] bool valid() const;
};

// The stored rectangle, device-independent pixels.
struct StoredRect {
    bool given = false;
    runtime_engine::engine_bridge::ClipRect rect;
};

struct CaptureShared {
    std::atomic<platform::WindowId> mapping_window{0};
    std::atomic<CaptureMode> mode{CaptureMode::off};
    std::atomic<bool> active{false};
    std::atomic<std::uint32_t> flush_hz{60};
    std::atomic<bool> motion_to_webview{false};
    ExpectedClip expected_clip;
    Counters counters;
    MotionSums sums;
    std::atomic<std::uint64_t> next_generation{1};
    std::atomic<std::uint64_t> registration_owner{0};

    std::mutex spec_mutex;
    StoredRect stored_rect;

    std::mutex sample_mutex;
    SampleTiming timing;

    // The desktop whose raw mouse selection is the current registration; a leaf lock.
    std::mutex registration_mutex;
    std::shared_ptr<platform::InputDesktop> registered_desktop;

    std::mutex last_unregister_mutex;
    std::string last_unregister;
    std::mutex force_release_mutex;
    std::string last_force_release;

    // Set once by the first start; the worker and the flush thread emit their events through it.
    std::atomic<platform::window_shell::AppHandle*> app{nullptr};
};

}  // namespace vokta::mapping_capture
