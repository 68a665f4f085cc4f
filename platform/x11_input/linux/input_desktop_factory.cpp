// On Linux the input desktop and the capture overlay are the X11 ones.
#include "platform/native_input_desktop.hpp"
#include "platform/overlay_windows.hpp"
#include "platform/x11_input/x11_input_desktop.hpp"
#include "platform/x11_input/x11_overlay_windows.hpp"

namespace vokta::platform {

Result<std::shared_ptr<InputDesktop>> open_input_desktop(RawInputSink& sink) {
    return x11_input::open_x11_input_desktop(sink);
}

Result<std::unique_ptr<OverlayWindows>> open_overlay_windows() { return x11_input::open_x11_overlay_windows(); }

}  // namespace vokta::platform
