#pragma once
// The serial writer's statistics as a link's readers see them: the last closed window, and the
// one-line summary of the cumulative figures that the raw-test session logs carry.
#include <optional>
#include <string>
#include <string_view>

#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/bridge/serial_link/writer_stats.hpp"

namespace vokta::serial_link {

// The last closed window with its age in milliseconds; none before the first one closed.
std::optional<WriterWindowSnapshot> writer_window_snapshot(const SerialLink& link);

// serialWriter phase=… windowSecs=… batches=… …: from the active link's cumulative figures;
// none without an active link or before its first window closed.
std::optional<std::string> write_run_snapshot(BridgeLinkRegistry& registry, std::string_view phase);
std::optional<std::string> write_run_snapshot(const SerialLink& link, std::string_view phase);

}  // namespace vokta::serial_link
