#pragma once
// The USB diagnosis report: every device and interface the USB layer sees as plain text for
// support, and a one-line-per-device summary for the web app.
#include <span>
#include <string>
#include <string_view>

#include "pal/usb_device.hpp"

namespace vokta::feedback {

struct UsbReport {
    std::string text;     // the report file's content
    std::string summary;  // one line per device, or "No USB devices enumerated."
};

// The report headed by the time it was made at (feedback::now_iso8601 in the program).
UsbReport render_usb_report(std::span<const vokta_pal::UsbDeviceInfo> devices, std::string_view generated_at);

}  // namespace vokta::feedback
