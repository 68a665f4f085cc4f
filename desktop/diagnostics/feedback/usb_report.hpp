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

// The report headed by the time it was made at (feedback::now_iso8601 in the program); what the
// listing could not read (pal's gap texts) closes it, with the remedy when access was refused.
UsbReport render_usb_report(std::span<const vokta_pal::UsbDeviceInfo> devices, std::string_view generated_at,
                            std::span<const std::string> unread = {});

}  // namespace vokta::feedback
