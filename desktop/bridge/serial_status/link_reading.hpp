#pragma once
// One reading of the active bridge link for the diagnostics records, each part under its own
// lock and none held while the next is taken.
#include <cstdint>
#include <optional>
#include <string>

#include "desktop/bridge/serial_link/firmware_load.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "desktop/bridge/serial_link/writer_stats.hpp"

namespace vokta::serial_status {

struct LinkReading {
    std::string port;
    bool alive = false;
    std::uint32_t touch_move_hz = 0;
    bool touch_move_clamped = false;
    // Cursor requests waiting in the writer's queue.
    std::uint64_t pending_cursor = 0;
    std::optional<serial_link::WriterWindowSnapshot> window;
    std::optional<serial_link::WriterWindowSnapshot> run;
    std::optional<serial_link::FirmwareLoadStats> firmware_load;
};

// None without an active link. Ages count on the link's own clock.
std::optional<LinkReading> read_active_link(serial_link::BridgeLinkRegistry& registry);

}  // namespace vokta::serial_status
