#pragma once
// The latest pointer position for the app cursor stream, one per process, with the stream's
// parking state and the wake event of the running stream. Whoever changes what the stream
// targets calls wake() after releasing its own locks, so the stream looks again.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/wake_event.hpp"

namespace vokta::cursor_link {

enum class Parked : std::uint8_t {
    UntilDeadline = 0,     // the stream sleeps until its next deadline
    UntilPosition = 1,     // the stream is idle until a new position arrives
    NotParked = 2,         // running, or already woken
};

struct CursorSampleSlot {
    // A leaf lock: nothing else is taken while it is held.
    std::mutex mutex;
    std::uint64_t sample_us = 0;
    std::optional<std::uint64_t> pending_since_us;
    std::uint64_t generation = 0;
    std::shared_ptr<platform::WakeEvent> wake_event;
    std::uint16_t x = 16384;
    std::uint16_t y = 16384;
    Parked parked = Parked::NotParked;
};

// The process's slot, made on first use.
std::shared_ptr<CursorSampleSlot> shared_sample_slot();

}  // namespace vokta::cursor_link

namespace vokta::cursor_link::cursor_stream {

// Marks the stream not parked and signals its wake event, if it has one (a failed signal is
// ignored: the stream also wakes at its next deadline).
void wake(CursorSampleSlot& slot);

}  // namespace vokta::cursor_link::cursor_stream
