#include "desktop/bridge/serial_status/link_reading.hpp"

#include <mutex>

#include "desktop/bridge/serial_link/writer_snapshots.hpp"

namespace vokta::serial_status {

std::optional<LinkReading> read_active_link(serial_link::BridgeLinkRegistry& registry) {
    const auto link = serial_link::current_link(registry);
    if (!link) {
        return std::nullopt;
    }
    const auto& state = *link->state;
    LinkReading reading;
    reading.pending_cursor = link->writer->queued(serial_link::WriteClass::cursor);
    reading.port = link->port;
    reading.alive = state.open.load(std::memory_order_acquire);
    reading.touch_move_hz = state.touch_cadence_hz.load(std::memory_order_relaxed);
    {
        const std::scoped_lock lock(state.clamp_mutex);
        reading.touch_move_clamped = state.clamp.engaged;
    }
    reading.window = serial_link::writer_window_snapshot(*link);
    reading.run = link->writer->cumulative();
    reading.firmware_load = serial_link::firmware_load_snapshot(state, link->environment.clock->now());
    return reading;
}

}  // namespace vokta::serial_status
