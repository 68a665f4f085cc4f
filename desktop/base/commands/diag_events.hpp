#pragma once
// Diagnostics records for the web app on "vokta://diag": the USB operation trace and the
// start-up record, sent to every window.
#include <string_view>

#include "pal/usb_event.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::commands {

inline constexpr std::string_view kDiagEvent = "vokta://diag";

// To every window; a failure to send is logged as a warning.
void emit_diag(platform::window_shell::AppHandle& app, const vokta_pal::UsbEvent& event);

}  // namespace vokta::commands
