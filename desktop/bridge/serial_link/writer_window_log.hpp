#pragma once
// The serial diagnostics' log of the writer's one-second windows: every window in full while
// the user asked for it, otherwise only windows in which writes failed, took nothing, stalled or
// let cursor frames hit their deadline.
#include <atomic>
#include <string_view>

#include "desktop/bridge/serial_link/writer_stats.hpp"

namespace vokta::serial_link {

inline constexpr std::string_view serial_diag_log_target = "vokta_lib::serial_diag";

// Whether every window is logged; off until switched on.
std::atomic<bool>& write_window_log();

// Called by the writer once per closed window of the link on `port`.
void log_writer_window(std::string_view port, const WriterWindowSnapshot& window);

}  // namespace vokta::serial_link
