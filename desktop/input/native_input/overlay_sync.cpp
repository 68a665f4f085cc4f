// The worker's capture overlay and input attachment, kept in step with its capture.
#include <mutex>
#include <utility>

#include "desktop/input/native_input/worker_state.hpp"

namespace vokta::native_input {

WorkerState::~WorkerState() { drop_overlay(); }

void WorkerState::sync_overlay() {
    if (!overlay_) {
        return;
    }
    mapping_window::OverlayConditions conditions;
    conditions.current = current();
    conditions.captured = captured_;
    conditions.foreground = foreground_;
    conditions.accept_coalesced = shared_.accept_coalesced.load();
    conditions.overlay_preference = shared_.capture_overlay.load();
    if (conditions.current && captured_ && foreground_) {
        conditions.clip = clip_rect();
    }
    conditions.hide_cursor = applied_mode_ == runtime_engine::engine_bridge::CaptureMode::state2;
    conditions.mapping_window = shared_.mapping_window.load();
    overlay_->sync(conditions);
    if (auto failure = overlay_windows_->take_create_failure(); failure && current()) {
        const std::scoped_lock lock(shared_.spec_mutex);
        shared_.spec.last_error = std::move(*failure);
    }
}

void WorkerState::drop_overlay() {
    if (!overlay_) {
        return;
    }
    overlay_->hide_overlay();
    overlay_->detach_input();
}

}  // namespace vokta::native_input
