#include "desktop/diagnostics/diag_session/diag_events.hpp"

#include <atomic>

#include "common/bounded_channel.hpp"
#include "desktop/diagnostics/io_trace/serial_write_trace.hpp"

namespace vokta::diag_session {

namespace {

struct EventChannel {
    std::atomic<bool> open{false};
    std::atomic<std::uint64_t> dropped{0};
    common::BoundedChannel<io_trace::IoTraceRecord> queue{diag_event_capacity};
};

EventChannel& channel() {
    static EventChannel events;
    return events;
}

void drain(EventChannel& events) {
    while (events.queue.try_pop()) {
    }
}

}  // namespace

bool recording_events() { return channel().open.load(std::memory_order_acquire); }

void post_event(io_trace::IoTraceRecord event) {
    auto& events = channel();
    if (!events.open.load(std::memory_order_acquire)) return;
    if (!events.queue.push(std::move(event), common::Delivery::MayDrop)) {
        events.dropped.fetch_add(1, std::memory_order_relaxed);
    }
}

std::uint64_t dropped_events() { return channel().dropped.load(std::memory_order_relaxed); }

void open_events() {
    auto& events = channel();
    drain(events);
    events.open.store(true, std::memory_order_release);
}

void close_events() {
    auto& events = channel();
    events.open.store(false, std::memory_order_release);
    drain(events);
}

std::vector<io_trace::IoTraceRecord> take_events() {
    std::vector<io_trace::IoTraceRecord> taken;
    while (auto event = channel().queue.try_pop()) {
        taken.push_back(std::move(*event));
    }
    return taken;
}

void SerialWriteEventSink::record(serial_link::CursorWriteRecord record) {
    post_event_with([&] {
        return io_trace::IoTraceRecord(
            std::make_unique<io_trace::SerialWriteTrace>(io_trace::serial_write_trace(record)));
    });
}

}  // namespace vokta::diag_session
