#pragma once
// The capture overlay on an X server: an input-only, override-redirect window over the
// confinement, on its own connection. X delivers input per window rather than per thread queue,
// so the input attachment has nothing to join and always succeeds.
#include <memory>
#include <optional>
#include <string>

#include "platform/error.hpp"
#include "platform/overlay_windows.hpp"

namespace vokta::platform::x11_input {

// `display`: none for $DISPLAY.
Result<std::unique_ptr<OverlayWindows>> open_x11_overlay_windows(const std::optional<std::string>& display = {});

}  // namespace vokta::platform::x11_input
