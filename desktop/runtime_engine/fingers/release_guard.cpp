#include "desktop/runtime_engine/fingers/release_guard.hpp"

#include <utility>

#include "common/log/log.hpp"
#include "desktop/runtime_engine/fingers/finger_log.hpp"

namespace vokta::runtime_engine::fingers {

ReleaseGuard ReleaseGuard::begin(const std::shared_ptr<FingerCell>& table) {
    ReleaseGuard guard;
    FingerCell::Borrow fingers = table->try_borrow();
    if (!fingers) {
        VOKTA_LOG_ERROR(log_target, "iOS release guard could not borrow fingers; batch not opened");
        return guard;
    }
    guard.generation_ = fingers->session_generation();
    guard.sink_ = fingers->sink();
    guard.guard_failed_ = fingers->guard_failed_cell();
    if (fingers->ios_mode()) {
        fingers->begin_batch();
        guard.table_ = table;
    }
    return guard;
}

ReleaseGuard::ReleaseGuard(ReleaseGuard&& other) noexcept
    : table_(std::move(other.table_)),
      sink_(std::move(other.sink_)),
      guard_failed_(std::move(other.guard_failed_)),
      generation_(other.generation_) {}

ReleaseGuard::~ReleaseGuard() { close(); }

void ReleaseGuard::finish() { close(); }

void ReleaseGuard::close() {
    const std::shared_ptr<FingerCell> table = std::exchange(table_, nullptr);
    if (!table) {
        return;
    }
    FingerCell::Borrow fingers = table->try_borrow();
    if (fingers) {
        fingers->end_batch();
        return;
    }
    *guard_failed_ = true;
    sink_->on_ios_failure(generation_);
    VOKTA_LOG_ERROR(log_target, "iOS release guard could not borrow fingers; session fault latched");
}

}  // namespace vokta::runtime_engine::fingers
