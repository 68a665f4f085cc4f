#pragma once
// The worker's view of the overlay window system: every call goes through unchanged, and a failed
// overlay creation is kept so the worker can publish it as its last error.
#include <optional>
#include <string>
#include <utility>

#include "platform/overlay_windows.hpp"

namespace vokta::native_input {

class OverlayFailureTap final : public platform::OverlayWindows {
public:
    explicit OverlayFailureTap(platform::OverlayWindows& inner) : inner_(inner) {}

    // The text of the last failed creation since the previous take.
    std::optional<std::string> take_create_failure() { return std::exchange(create_failure_, std::nullopt); }

    platform::Result<platform::WindowId> create_overlay(platform::WindowId owner, const platform::ScreenRect& rect,
                                                        bool topmost) override {
        auto made = inner_.create_overlay(owner, rect, topmost);
        if (!made) {
            create_failure_ = made.error().text;
        }
        return made;
    }
    platform::Result<void> destroy_overlay(platform::WindowId overlay) override {
        return inner_.destroy_overlay(overlay);
    }
    platform::Result<platform::ScreenRect> overlay_rect(platform::WindowId overlay) override {
        return inner_.overlay_rect(overlay);
    }
    platform::Result<void> move_overlay(platform::WindowId overlay, const platform::ScreenRect& rect) override {
        return inner_.move_overlay(overlay, rect);
    }
    platform::Result<void> restack_overlay(platform::WindowId overlay, bool topmost) override {
        return inner_.restack_overlay(overlay, topmost);
    }
    platform::Result<void> set_overlay_cursor(platform::WindowId overlay, bool hidden) override {
        return inner_.set_overlay_cursor(overlay, hidden);
    }
    bool is_topmost(platform::WindowId window) override { return inner_.is_topmost(window); }
    platform::Result<platform::ScreenPoint> cursor_position() override { return inner_.cursor_position(); }
    platform::WindowId window_at(platform::ScreenPoint point) override { return inner_.window_at(point); }
    std::uint64_t input_context(platform::WindowId window) override { return inner_.input_context(window); }
    platform::Result<void> attach_input(std::uint64_t context) override { return inner_.attach_input(context); }
    platform::Result<void> detach_input(std::uint64_t context) override { return inner_.detach_input(context); }

private:
    platform::OverlayWindows& inner_;
    std::optional<std::string> create_failure_;
};

}  // namespace vokta::native_input
