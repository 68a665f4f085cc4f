#include "desktop/cursor_link/cursor_sample_slot.hpp"

namespace vokta::cursor_link {

std::shared_ptr<CursorSampleSlot> shared_sample_slot() {
    static const auto slot = std::make_shared<CursorSampleSlot>();
    return slot;
}

}  // namespace vokta::cursor_link

namespace vokta::cursor_link::cursor_stream {

void wake(CursorSampleSlot& slot) {
    std::shared_ptr<platform::WakeEvent> event;
    {
        const std::lock_guard lock(slot.mutex);
        slot.parked = Parked::NotParked;
        event = slot.wake_event;
    }
    if (event) {
        (void)event->signal();
    }
}

}  // namespace vokta::cursor_link::cursor_stream
