#pragma once
// The input desktop on an X server: XInput2 raw key, button and motion events read on a
// connection and thread of their own, the cursor held inside the confinement by XFixes pointer
// barriers, and the foreground window from the window manager's active-window property (or
// the input focus where no window manager runs).
#include <memory>
#include <optional>
#include <string>

#include "platform/error.hpp"
#include "platform/native_input_desktop.hpp"

namespace vokta::platform::x11_input {

// `display`: none for $DISPLAY. The sink must outlive the desktop.
Result<std::shared_ptr<InputDesktop>> open_x11_input_desktop(RawInputSink& sink,
                                                             const std::optional<std::string>& display = {});

}  // namespace vokta::platform::x11_input
