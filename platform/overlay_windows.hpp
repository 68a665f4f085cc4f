#pragma once
// What the capture overlay needs of the window system: a click-through-proof input window over
// the confinement that decides the cursor's shape, kept above the mapping window, and the
// attachment that lets the capturing thread share the mapping window's input state.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/error.hpp"
#include "platform/native_input_desktop.hpp"

namespace vokta::platform {

class OverlayWindows {
public:
    virtual ~OverlayWindows() = default;

    // A window that never takes the focus, owned by `owner`, covering `rect`, shown at once.
    virtual Result<WindowId> create_overlay(WindowId owner, const ScreenRect& rect, bool topmost) = 0;
    virtual Result<void> destroy_overlay(WindowId overlay) = 0;
    virtual Result<ScreenRect> overlay_rect(WindowId overlay) = 0;
    virtual Result<void> move_overlay(WindowId overlay, const ScreenRect& rect) = 0;
    // Raises it to the top of its layer, or moves it into or out of the always-on-top layer.
    virtual Result<void> restack_overlay(WindowId overlay, bool topmost) = 0;
    // The shape the cursor takes over the overlay: none, or the arrow.
    virtual Result<void> set_overlay_cursor(WindowId overlay, bool hidden) = 0;

    // Whether the window sits in the always-on-top layer.
    [[nodiscard]] virtual bool is_topmost(WindowId window) = 0;
    [[nodiscard]] virtual Result<ScreenPoint> cursor_position() = 0;
    // The top-level window under the point; 0 for none.
    [[nodiscard]] virtual WindowId window_at(ScreenPoint point) = 0;

    // The input context the window's events are delivered in (0: none), and joining or leaving it.
    [[nodiscard]] virtual std::uint64_t input_context(WindowId window) = 0;
    virtual Result<void> attach_input(std::uint64_t context) = 0;
    virtual Result<void> detach_input(std::uint64_t context) = 0;
};

// The capture overlay of this machine's windowing system on its default display.
Result<std::unique_ptr<OverlayWindows>> open_overlay_windows();

}  // namespace vokta::platform
