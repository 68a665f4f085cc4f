#pragma once
// The serial writer's traced batches as trace records: the writer hands over a batch only while
// a trace session is active, and each becomes one serial-write record.
#include "desktop/bridge/serial_link/cursor_write_record.hpp"
#include "desktop/diagnostics/io_trace/io_trace_record.hpp"

namespace vokta::io_trace {

// The HID transport's context of one report: first and last sequence numbers, split part and
// attempt, little-endian.
SerialWriteRow serial_row(const serial_link::TracedWrite& write);
SerialWriteTrace serial_write_trace(const serial_link::CursorWriteRecord& record);

// Posts through the process's trace state, without a handle.
class SerialWriteTraceSink final : public serial_link::CursorWriteSink {
public:
    [[nodiscard]] bool recording() const override;
    void record(serial_link::CursorWriteRecord record) override;
};

}  // namespace vokta::io_trace
