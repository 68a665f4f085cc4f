#pragma once
// Diagnostics records for the web app on "vokta://diag": the USB operation trace and the one
// start-up record.
#include <string>

#include "pal/usb_event.hpp"
#include "platform/window_shell/shell.hpp"

namespace vokta::lib {

inline constexpr std::string_view kDiagEvent = "vokta://diag";

// To every window; a failure to send is logged as a warning.
void emit_diag(platform::window_shell::AppHandle& app, const vokta_pal::UsbEvent& event);

// "vokta started; core v<version> on <platform>", step enumerate, severity info, code "core.boot".
vokta_pal::UsbEvent boot_record();

}  // namespace vokta::lib
