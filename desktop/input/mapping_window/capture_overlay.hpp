#pragma once
// The two measures kept in step with a foreground native input capture: the input attachment to
// the mapping window's input context, and the overlay window over the confinement that decides
// the cursor's shape and shows when another window gets between the cursor and the capture.
// One instance per native input worker; every call comes from that worker's thread.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/native_input_desktop.hpp"
#include "platform/overlay_windows.hpp"

namespace vokta::mapping_window {

// The process-wide owners (generations, 0 = none) and the miss counter, shared with the status.
struct OverlayOwners {
    std::atomic<std::uint64_t>& overlay_shown;
    std::atomic<std::uint64_t>& input_attached;
    std::atomic<std::uint64_t>& misses;
};

// What the worker knows at the moment of a sync.
struct OverlayConditions {
    bool current = false;  // the worker's generation is current and it is not stopping
    bool captured = false;
    bool foreground = false;
    bool accept_coalesced = false;
    bool overlay_preference = true;
    std::optional<platform::ScreenRect> clip;
    bool hide_cursor = false;  // the applied mode is "state2"
    platform::WindowId mapping_window = 0;
};

enum class OverlayState : std::uint8_t { none, shown, miss };

class CaptureOverlay {
public:
    CaptureOverlay(platform::OverlayWindows& windows, OverlayOwners owners, std::uint64_t generation);

    void sync(const OverlayConditions& conditions);
    void detach_input();
    void hide_overlay();

    [[nodiscard]] bool attached() const { return attached_to_.has_value(); }
    [[nodiscard]] OverlayState state() const { return state_; }
    [[nodiscard]] std::optional<platform::WindowId> overlay() const { return overlay_; }
    [[nodiscard]] bool overlay_topmost() const { return overlay_topmost_; }
    [[nodiscard]] std::optional<std::string> last_error() const { return last_error_; }

private:
    void sync_attachment(platform::WindowId mapping_window);
    void keep_overlay(const platform::ScreenRect& rect, bool topmost, bool hide_cursor);
    void report_miss(platform::WindowId hit, platform::ScreenPoint at, platform::WindowId mapping_window);
    void claim(std::atomic<std::uint64_t>& owner) const;
    void release(std::atomic<std::uint64_t>& owner) const;

    platform::OverlayWindows& windows_;
    OverlayOwners owners_;
    const std::uint64_t generation_;

    std::optional<std::uint64_t> attached_to_;
    std::optional<std::uint64_t> attach_failed_for_;
    std::optional<platform::WindowId> overlay_;
    bool overlay_topmost_ = false;
    OverlayState state_ = OverlayState::none;
    bool creation_failed_ = false;
    std::optional<std::string> last_error_;
};

}  // namespace vokta::mapping_window
