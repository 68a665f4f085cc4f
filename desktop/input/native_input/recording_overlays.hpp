#pragma once
// The overlay window system in memory for native input tests: the overlays that exist, the
// cursor shape last set, the joined input context, and a creation failure switch. Safe to read
// from the test thread while a worker thread uses it.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "platform/overlay_windows.hpp"

namespace vokta::native_input::testing {

class RecordingOverlays final : public platform::OverlayWindows {
public:
    explicit RecordingOverlays(std::uint64_t mapping_context) : mapping_context_(mapping_context) {}

    platform::Result<platform::WindowId> create_overlay(platform::WindowId, const platform::ScreenRect& rect,
                                                        bool) override {
        const std::scoped_lock lock(mutex_);
        if (fail_create_) {
            return std::unexpected(platform::Error{0, "capture_overlay_create_failed: no room"});
        }
        const platform::WindowId id = next_++;
        overlays_[id] = rect;
        return id;
    }
    platform::Result<void> destroy_overlay(platform::WindowId overlay) override {
        const std::scoped_lock lock(mutex_);
        overlays_.erase(overlay);
        cursor_hidden_ = false;
        return {};
    }
    platform::Result<platform::ScreenRect> overlay_rect(platform::WindowId overlay) override {
        const std::scoped_lock lock(mutex_);
        return overlays_.at(overlay);
    }
    platform::Result<void> move_overlay(platform::WindowId overlay, const platform::ScreenRect& rect) override {
        const std::scoped_lock lock(mutex_);
        overlays_[overlay] = rect;
        return {};
    }
    platform::Result<void> restack_overlay(platform::WindowId, bool) override { return {}; }
    platform::Result<void> set_overlay_cursor(platform::WindowId, bool hidden) override {
        const std::scoped_lock lock(mutex_);
        cursor_hidden_ = hidden;
        return {};
    }
    bool is_topmost(platform::WindowId) override { return false; }
    platform::Result<platform::ScreenPoint> cursor_position() override {
        return std::unexpected(platform::Error{0, "no cursor here"});
    }
    platform::WindowId window_at(platform::ScreenPoint) override { return 0; }
    std::uint64_t input_context(platform::WindowId window) override { return window != 0 ? mapping_context_ : 0; }
    platform::Result<void> attach_input(std::uint64_t context) override {
        const std::scoped_lock lock(mutex_);
        joined_ = context;
        return {};
    }
    platform::Result<void> detach_input(std::uint64_t) override {
        const std::scoped_lock lock(mutex_);
        joined_.reset();
        return {};
    }

    // The test's side.
    void fail_create(bool fail) {
        const std::scoped_lock lock(mutex_);
        fail_create_ = fail;
    }
    // The one overlay that exists, or none; several would be a leak.
    [[nodiscard]] std::optional<platform::ScreenRect> only_overlay() {
        const std::scoped_lock lock(mutex_);
        if (overlays_.size() != 1) {
            return std::nullopt;
        }
        return overlays_.begin()->second;
    }
    [[nodiscard]] std::size_t overlay_count() {
        const std::scoped_lock lock(mutex_);
        return overlays_.size();
    }
    [[nodiscard]] bool cursor_hidden() {
        const std::scoped_lock lock(mutex_);
        return cursor_hidden_;
    }
    [[nodiscard]] std::optional<std::uint64_t> joined() {
        const std::scoped_lock lock(mutex_);
        return joined_;
    }

private:
    const std::uint64_t mapping_context_;
    std::mutex mutex_;
    std::map<platform::WindowId, platform::ScreenRect> overlays_;
    platform::WindowId next_ = 0x900;
    bool cursor_hidden_ = false;
    std::optional<std::uint64_t> joined_;
    bool fail_create_ = false;
};

}  // namespace vokta::native_input::testing
