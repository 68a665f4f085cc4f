#pragma once
// One native input worker's own state and its handlers: decoding raw packets into engine
// records (raw_decoder.cpp) and taking, keeping and releasing the mouse capture
// (capture_control.cpp). Touched only by the worker thread; every handler first checks that
// this worker is still the current generation and not stopped.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "desktop/input/mapping_window/capture_overlay.hpp"
#include "desktop/input/native_input/held_sets.hpp"
#include "desktop/input/native_input/overlay_failure_tap.hpp"
#include "desktop/input/native_input/shared_state.hpp"
#include "desktop/runtime_engine/engine_bridge/engine_input_record.hpp"
#include "desktop/runtime_engine/engine_bridge/native_capture.hpp"
#include "platform/native_input_desktop.hpp"

namespace vokta::native_input {

using Instant = std::chrono::steady_clock::time_point;

inline constexpr std::uint16_t right_alt_code = 0xE038;
inline constexpr auto timer_period = std::chrono::milliseconds(50);
inline constexpr auto recentre_throttle = std::chrono::milliseconds(4);

// Whether the built-in key table knows the code.
bool in_key_table(std::uint16_t code);

// The 16-bit key code of a keyboard packet; none for packets that never reach the engine
// (overrun codes, E1 sequences, the shift codes that accompany some E0 keys).
std::optional<std::uint16_t> key_code_of(const platform::RawKeyPacket& packet);

class WorkerState {
public:
    WorkerState(SharedState& shared, std::shared_ptr<platform::InputDesktop> desktop, std::uint64_t generation,
                const std::atomic<bool>& stop_requested, platform::OverlayWindows* overlays = nullptr);
    // Hides the overlay and leaves the mapping window's input context.
    ~WorkerState();
    WorkerState(const WorkerState&) = delete;
    WorkerState& operator=(const WorkerState&) = delete;

    [[nodiscard]] bool current() const;

    // Raw input decoding and the engine feed.
    void on_raw_input(const platform::RawInputMessage& message, Instant arrival);
    void on_device_removed(platform::InputDevice device, Instant now);
    void deliver_batch(std::span<const runtime_engine::engine_bridge::NativeRecord> batch);

    // The capture.
    void apply_capture();
    void release_capture();
    void check_foreground();
    void on_timer();
    void on_wake();
    // Keeps the overlay and the input attachment in step with a foreground capture.
    void sync_overlay();
    // Frees what this worker still holds when its thread ends.
    void exit_cleanup();

    [[nodiscard]] bool captured() const { return captured_; }
    [[nodiscard]] std::optional<platform::ScreenRect> clip() const { return clip_; }
    [[nodiscard]] const mapping_window::CaptureOverlay* overlay() const { return overlay_ ? &*overlay_ : nullptr; }

private:
    void on_key(const platform::RawKeyPacket& packet, Instant arrival);
    void on_mouse(const platform::RawMousePacket& packet, bool sink, Instant arrival);
    void reset_keys_for_foreground();
    void reset_buttons_to_held();
    std::optional<platform::ScreenRect> clip_rect();
    void apply_clip(const platform::ScreenRect& rect);
    void recentre_cursor();
    std::optional<runtime_engine::engine_bridge::PointerSample> cursor_percent();
    void publish_foreground();
    bool fresh_foreground();
    void drop_overlay();

    SharedState& shared_;
    std::shared_ptr<platform::InputDesktop> desktop_;
    const std::uint64_t generation_;
    const std::atomic<bool>& stop_requested_;

    KeySets keys_;
    ButtonSets buttons_;
    bool right_alt_held_ = false;
    bool right_alt_alone_ = false;
    bool foreground_ = false;
    bool captured_ = false;
    std::optional<runtime_engine::engine_bridge::CaptureMode> applied_mode_;
    std::uint64_t applied_revision_ = 0;
    std::optional<runtime_engine::engine_bridge::ClipRect> frame_;  // device-independent pixels
    std::optional<platform::ScreenRect> clip_;
    std::optional<Instant> last_recentre_;
    // None when the window system offers no overlay; the tap outlives the overlay that uses it.
    std::optional<OverlayFailureTap> overlay_windows_;
    std::optional<mapping_window::CaptureOverlay> overlay_;
};

}  // namespace vokta::native_input
