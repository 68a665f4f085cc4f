#include "desktop/bridge/serial_status/serial_status.hpp"

#include "common/json/decode.hpp"
#include "desktop/bridge/serial_status/link_reading.hpp"

namespace vokta::serial_status {

SerialLinkStatus serial_status(serial_link::BridgeLinkRegistry& registry, std::uint32_t cursor_target_hz,
                               const DiagFigures& figures) {
    SerialLinkStatus status;
    const auto link = read_active_link(registry);
    const auto census = figures.census.snapshot();
    if (link) {
        status.port = link->port;
        status.alive = link->alive;
        status.touch_move_hz = link->touch_move_hz;
        status.touch_move_clamped = link->touch_move_clamped;
        status.write = link->window;
        status.write_run = link->run;
        status.firmware_load = link->firmware_load;
    }
    status.cursor_effective_hz = cursor_target_hz;
    status.load_clamp_enabled = figures.load_clamp_enabled.load(std::memory_order_relaxed);
    status.egress = figures.meter.read(serial_diag::egress_totals(figures.egress, figures.census), figures.clock.now());
    status.cursor_census = census;
    status.cursor_conservation = serial_diag::cursor_conservation(census, link ? link->pending_cursor : 0, true);
    return status;
}

json::Value status_json(const SerialLinkStatus& status) { return json::encode(status); }

}  // namespace vokta::serial_status
