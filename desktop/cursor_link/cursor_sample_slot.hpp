#pragma once
// The latest pointer position for the app cursor stream is the engine's process-wide pointer
// cell, with the stream's parking state and the wake event of the running stream. Whoever
// changes what the stream targets calls wake() after releasing its own locks, so the stream
// looks again.
#include <memory>

#include "desktop/runtime_engine/pointer_cell/pointer_cell.hpp"

namespace vokta::cursor_link {

using CursorSampleSlot = runtime_engine::pointer_cell::PointerCell;
using Parked = runtime_engine::pointer_cell::WakeState;

// The process's slot, made on first use.
std::shared_ptr<CursorSampleSlot> shared_sample_slot();

}  // namespace vokta::cursor_link

namespace vokta::cursor_link::cursor_stream {

// Marks the stream not parked and signals its wake event, if it has one (a failed signal is
// ignored: the stream also wakes at its next deadline).
void wake(CursorSampleSlot& slot);

}  // namespace vokta::cursor_link::cursor_stream
