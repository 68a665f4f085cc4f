#include "desktop/diagnostics/io_trace/serial_write_trace.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "desktop/diagnostics/io_trace/io_trace_shared.hpp"

namespace vokta::io_trace {

namespace {

template <class Number>
Number little_endian(const serial_link::TraceContext& bytes, std::size_t at) {
    Number out = 0;
    for (std::size_t i = 0; i < sizeof(Number); ++i) {
        out = static_cast<Number>(out | (static_cast<Number>(bytes[at + i]) << (8 * i)));
    }
    return out;
}

}  // namespace

SerialWriteRow serial_row(const serial_link::TracedWrite& write) {
    return SerialWriteRow{little_endian<std::uint64_t>(write.context, 0),
                          little_endian<std::uint64_t>(write.context, 8),
                          little_endian<std::uint32_t>(write.context, 16), write.context[20], write.enqueued_at};
}

SerialWriteTrace serial_write_trace(const serial_link::CursorWriteRecord& record) {
    SerialWriteTrace trace;
    trace.hid.reserve(record.traces.size());
    for (const serial_link::TracedWrite& write : record.traces) {
        trace.hid.push_back(serial_row(write));
    }
    trace.write_begin = record.issued_at;
    trace.write_end = record.completed_at;
    trace.frames = record.requests;
    trace.bytes = record.bytes;
    trace.ok = record.success;
    return trace;
}

bool SerialWriteTraceSink::recording() const { return trace_active(); }

void SerialWriteTraceSink::record(serial_link::CursorWriteRecord record) {
    post_if_active_with([&](Instant) { return std::make_unique<SerialWriteTrace>(serial_write_trace(record)); });
}

}  // namespace vokta::io_trace
