#include "desktop/shell/lib/bridge_wiring.hpp"

#include <memory>

#include "desktop/cursor_link/cursor_sample_slot.hpp"
#include "desktop/diagnostics/diag_session/diag_events.hpp"
#include "desktop/diagnostics/io_trace/serial_write_trace.hpp"
#include "desktop/runtime_engine/pointer_cell/process_clock.hpp"

namespace vokta::lib {

namespace {

// The writer's traced batches go to both recordings, each while it runs.
class TracedWriteSinks final : public serial_link::CursorWriteSink {
public:
    [[nodiscard]] bool recording() const override { return trace_.recording() || diagnostics_.recording(); }
    void record(serial_link::CursorWriteRecord record) override {
        if (diagnostics_.recording()) diagnostics_.record(record);
        if (trace_.recording()) trace_.record(std::move(record));
    }

private:
    io_trace::SerialWriteTraceSink trace_;
    diag_session::SerialWriteEventSink diagnostics_;
};

}  // namespace

serial_link::LinkEnvironment bridge_link_environment() {
    serial_link::LinkEnvironment environment = serial_link::system_link_environment();
    environment.cursor_writes = std::make_shared<TracedWriteSinks>();
    // Cursor frames leave the host when their write completes, timed on the stream's own clock.
    environment.cursor_clock_us = [slot = cursor_link::shared_sample_slot()] {
        return runtime_engine::pointer_cell::micros_since(slot->origin(), slot->clock().now());
    };
    return environment;
}

}  // namespace vokta::lib
