#include "desktop/cursor_link/cursor_sample_slot.hpp"

namespace vokta::cursor_link {

std::shared_ptr<CursorSampleSlot> shared_sample_slot() { return runtime_engine::pointer_cell::shared_pointer_cell(); }

}  // namespace vokta::cursor_link

namespace vokta::cursor_link::cursor_stream {

void wake(CursorSampleSlot& slot) {
    std::shared_ptr<platform::WakeEvent> event;
    {
        auto fields = slot.lock();
        fields->wake_state = Parked::woken;
        event = fields->wake;
    }
    if (event) {
        (void)event->signal();
    }
}

}  // namespace vokta::cursor_link::cursor_stream
