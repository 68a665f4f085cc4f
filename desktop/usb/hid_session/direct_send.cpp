// The direct send paths of HidSessionState: classify touch transitions, drop touch moves under
// backpressure, number the report and hand it to the worker's inbox. None of them blocks.
#include <utility>

#include "common/log/log.hpp"
#include "common/road_stamps.hpp"
#include "desktop/usb/hid_session/hid_session_state.hpp"
#include "desktop/usb/hid_session/session_record.hpp"
#include "desktop/usb/hid_session/worker.hpp"

namespace vokta::hid_session {
namespace {

constexpr std::uint8_t contact_slots = 10;
constexpr std::string_view not_running = "session_not_running";

}  // namespace

MoveClass classify_touch(std::uint16_t kind, std::span<const std::uint8_t> report, std::uint16_t& mask) {
    if (kind != touch_report_kind) return MoveClass::other;
    if (report.size() == single_contact_size) {
        const std::uint8_t contact = report[1];
        if (contact >= contact_slots) return MoveClass::other;
        const auto bit = static_cast<std::uint16_t>(1U << contact);
        if (report[0] == 0) {
            mask = static_cast<std::uint16_t>(mask & ~bit);
            return MoveClass::up;
        }
        const bool was_down = (mask & bit) != 0;
        mask = static_cast<std::uint16_t>(mask | bit);
        return was_down ? MoveClass::move : MoveClass::down;
    }
    if (report.size() == ios_frame_size) {
        std::uint16_t next = 0;
        for (std::uint8_t slot = 0; slot < contact_slots; ++slot) {
            if ((report[slot * contact_record_size] & 1U) != 0) next = static_cast<std::uint16_t>(next | (1U << slot));
        }
        const std::uint16_t old = mask;
        mask = next;
        if (next == old) return MoveClass::move;
        return (next & ~old) != 0 ? MoveClass::down : MoveClass::up;
    }
    return MoveClass::other;
}

std::expected<Queued, std::string> HidSessionState::enqueue(Record& record, WorkerMessage message, std::uint64_t seq,
                                                            Instant at) {
    if (!record.inbox.send(std::move(message))) {
        record.counters->lower_depth();
        return std::unexpected(std::string(not_running));
    }
    return Queued{seq, at};
}

std::expected<EnqueueOutcome, std::string> HidSessionState::send_direct(std::uint16_t kind,
                                                                        std::vector<std::uint8_t> report) {
    const std::scoped_lock lock(mutex_);
    if (!record_) return std::unexpected(std::string(not_running));
    MoveClass move_class = MoveClass::other;
    {
        const std::scoped_lock mask_lock(record_->touch_mask_mutex);
        move_class = classify_touch(kind, report, record_->touch_mask);
    }
    if (move_class == MoveClass::move) {
        const std::uint64_t depth = record_->counters->depth.load();
        if (depth >= move_backpressure_depth) {
            record_->counters->record_drop(depth);
            VOKTA_LOG_TRACE(log_target, "hid direct path dropped touch move under backpressure", {"depth", depth});
            return Dropped{"move_backpressure"};
        }
    }
    record_->counters->raise_depth();
    const std::uint64_t seq = next_report_seq();
    const Instant at = services_.pacing.now();
    auto queued = enqueue(*record_, message::Report{kind, move_class, seq, at, std::move(report)}, seq, at);
    if (!queued) return std::unexpected(std::move(queued.error()));
    road_stamps::stamp(road_stamps::Hop::hid_handed);
    return *queued;
}

std::expected<Queued, std::string> HidSessionState::send_mouse_motion(std::uint8_t buttons, std::int64_t dx,
                                                                      std::int64_t dy, std::int64_t wheel,
                                                                      std::int64_t pan) {
    const std::scoped_lock lock(mutex_);
    if (!record_) return std::unexpected(std::string(not_running));
    record_->counters->raise_depth();
    const std::uint64_t seq = next_report_seq();
    const Instant at = services_.pacing.now();
    return enqueue(*record_, message::MouseMotion{buttons, dx, dy, wheel, pan, seq, at}, seq, at);
}

std::expected<Queued, std::string> HidSessionState::send_mouse_reset(std::vector<std::uint8_t> report) {
    const std::scoped_lock lock(mutex_);
    if (!record_) return std::unexpected(std::string(not_running));
    record_->counters->raise_depth();
    const std::uint64_t seq = next_report_seq();
    const Instant at = services_.pacing.now();
    return enqueue(*record_, message::MouseReset{seq, at, std::move(report)}, seq, at);
}

std::expected<SessionId, std::string> HidSessionState::readiness(const Record& record) const {
    if (!record.ios_link || !record.ios) return std::unexpected(std::string("ios_profile_not_ready"));
    const BridgePeerView peer = record.ios_link->peer();
    const bool ready = !record.ios->closed() && !record.worker_end->finished.load(std::memory_order_acquire) &&
                       peer.alive && peer.ios_profile && peer.hid_connected &&
                       peer.session_generation == record.ios_generation;
    if (!ready) return std::unexpected(std::string("ios_session_not_ready"));
    return record.id;
}

std::expected<SessionId, std::string> HidSessionState::ios_submit_handle() const {
    const std::scoped_lock lock(mutex_);
    if (!record_) return std::unexpected(std::string(not_running));
    return readiness(*record_);
}

std::expected<EnqueueOutcome, std::string> HidSessionState::send_ios(SessionId expected,
                                                                     std::vector<std::uint8_t> frame) {
    const std::scoped_lock lock(mutex_);
    if (!record_) return std::unexpected(std::string(not_running));
    auto ready = readiness(*record_);
    if (!ready) return std::unexpected(std::move(ready.error()));
    if (*ready != expected) return std::unexpected(std::string("ios_session_changed"));
    if (frame.size() != ios_frame_size) return std::unexpected(std::string("ios_report_invalid"));
    record_->ios->remember_frame(std::span<const std::uint8_t, ios_frame_size>(frame.data(), ios_frame_size));

    MoveClass move_class = MoveClass::other;
    std::uint16_t mask = 0;
    {
        const std::scoped_lock mask_lock(record_->touch_mask_mutex);
        move_class = classify_touch(touch_report_kind, frame, record_->touch_mask);
        mask = record_->touch_mask;
    }
    if (move_class == MoveClass::move && mask != 0) {
        const std::uint64_t depth = record_->counters->depth.load();
        if (depth >= move_backpressure_depth) {
            record_->counters->record_drop(depth);
            return Dropped{"move_backpressure"};
        }
    }
    record_->counters->raise_depth();
    const std::uint64_t seq = next_report_seq();
    const Instant at = services_.pacing.now();
    auto queued = enqueue(*record_, message::Report{touch_report_kind, move_class, seq, at, std::move(frame)}, seq, at);
    if (!queued) return std::unexpected(std::move(queued.error()));
    return *queued;
}

void HidSessionState::send_ios_cleanup(std::optional<SessionId> expected) {
    const std::scoped_lock lock(mutex_);
    if (!record_ || (expected && *expected != record_->id)) return;
    if (record_->ios) record_->ios->close();
    record_->inbox.send(message::Stop{});
    emit_failure(services_, "hid_send_failed", "iOS submission failed; session stopped");
}

}  // namespace vokta::hid_session
