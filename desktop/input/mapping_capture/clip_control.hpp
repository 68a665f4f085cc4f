#pragma once
// The capture's confinement: the screen rectangle it expects, applying it, the periodic check
// that another window did not take it away, and the edge warp that keeps a hidden cursor off the
// confinement's edges.
#include <optional>

#include "desktop/input/mapping_capture/capture_state.hpp"
#include "platform/native_input_desktop.hpp"

namespace vokta::mapping_capture {

inline constexpr auto reclip_interval = std::chrono::milliseconds(50);

// From the stored mode, rectangle and window: none without a readable window or in "off".
std::optional<platform::ScreenRect> expected_clip(CaptureShared& shared, platform::InputDesktop& desktop);

// Stores the rectangle as the expected clip, then confines the cursor to it, valid or not.
void apply_clip(CaptureShared& shared, platform::InputDesktop& desktop, const platform::ScreenRect& rect);

// Frees the confinement (stop and forced release).
void release_clip(CaptureShared& shared, platform::InputDesktop& desktop);

// Restores a confinement that was lost while the mapping window is in the foreground.
void reclip_check(CaptureShared& shared, platform::InputDesktop& desktop);

// Pulls the cursor back to the centre when it came near an edge of a valid expected clip.
void edge_warp(CaptureShared& shared, platform::InputDesktop& desktop);

}  // namespace vokta::mapping_capture
