#pragma once
// The serial-diagnostics recording's event channel. While a recording runs, the HID session's
// worker posts its pace, stop and report records here and the serial writer its traced batches;
// the recorder takes them with every sample and counts them into its run. Posting never waits:
// an event the full channel refuses is dropped and counted, the figure the worker's performance
// line reports as "hid.worker.trace.diagDropped". The events are the I/O trace's records, so the
// posters build both from one builder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "desktop/bridge/serial_link/cursor_write_record.hpp"
#include "desktop/diagnostics/io_trace/io_trace_record.hpp"

namespace vokta::diag_session {

// About two seconds of a busy session's reports and batches between two samples.
inline constexpr std::size_t diag_event_capacity = 4096;

// Whether a post right now would be kept: one atomic load.
bool recording_events();
// Keeps the event while a recording runs; nothing otherwise.
void post_event(io_trace::IoTraceRecord event);
template <class Build>
void post_event_with(Build&& build) {
    if (recording_events()) post_event(build());
}
// The events a full channel refused, since the process started.
std::uint64_t dropped_events();

// The recorder's side. Opening starts taking events (anything left from an earlier run is
// forgotten); closing stops it. take_events hands over what is queued, oldest first.
void open_events();
void close_events();
std::vector<io_trace::IoTraceRecord> take_events();

// The serial writer's traced batches, posted while a recording takes events.
class SerialWriteEventSink final : public serial_link::CursorWriteSink {
public:
    [[nodiscard]] bool recording() const override { return recording_events(); }
    void record(serial_link::CursorWriteRecord record) override;
};

}  // namespace vokta::diag_session
