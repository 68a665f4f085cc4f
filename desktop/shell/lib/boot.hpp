#pragma once
// Start-up milestones: "boot: ..." events of target vokta_lib that carry the whole milliseconds
// since logging came up, so a slow start can be read off the log.
#include <chrono>
#include <string_view>

#include "pal/usb_event.hpp"

namespace vokta::lib {

inline constexpr std::string_view kLogTarget = "vokta_lib";

using BootInstant = std::chrono::steady_clock::time_point;

void log_boot_milestone(std::string_view message, BootInstant start);

// The one start-up record on "vokta://diag": "vokta started; core v<version> on <platform>",
// step enumerate, severity info, code "core.boot".
vokta_pal::UsbEvent boot_record();

}  // namespace vokta::lib
