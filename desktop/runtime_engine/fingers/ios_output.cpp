// The finger table's iOS path: one ten-contact frame per change, bound to one HID session,
// with the auxiliary contact, release batches and the fault latch.
#include <bit>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/log/log.hpp"
#include "desktop/runtime_engine/fingers/finger_log.hpp"
#include "desktop/runtime_engine/fingers/finger_table.hpp"

namespace vokta::runtime_engine::fingers {
namespace {

std::optional<std::uint8_t> slot_byte(std::optional<std::uint32_t> slot) {
    std::optional<std::uint8_t> byte;
    if (slot) {
        byte = static_cast<std::uint8_t>(*slot);
    }
    return byte;
}

}  // namespace

void FingerTable::set_ios_mode(bool on) {
    if (ios_mode_ && (down_count() > 0 || auxiliary_)) {
        release_all();
    }
    ios_mode_ = on;
    session_generation_.reset();
    fault_latched_ = false;
    last_frame_.reset();
}

bool FingerTable::ios_session_ready() {
    if (*guard_failed_) {
        *guard_failed_ = false;
        batch_depth_ = 0;
        ios_fail("iOS release guard failed", IosFrameMeta{});
    }
    if (fault_latched_) {
        return false;
    }
    const std::expected<std::uint64_t, std::string> probe = sink_->session_probe();
    if (!probe) {
        ios_fail(probe.error(), IosFrameMeta{});
        return false;
    }
    const std::uint64_t generation = *probe;
    if (session_generation_) {
        if (*session_generation_ == generation) {
            return true;
        }
        ios_fail("iOS session changed; reload required", IosFrameMeta{});
        return false;
    }

    // Counters belong to the session, so a reload onto the same one keeps them.
    if (counters_generation_ != generation) {
        counters_ = IosCounters{};
        aux_warned_ = false;
        counters_generation_ = generation;
    }
    session_generation_ = generation;
    IosFrameMeta meta{};
    meta.session_generation = generation;
    if (!ios_submit(all_up_frame(last_coords_), meta, true)) {
        return false;
    }
    pending_cleanup_.reset();
    return true;
}

FingerTable::BuiltFrame FingerTable::build_frame() const {
    std::array<vokta::hid::TouchContact, slot_count> contacts{};
    std::uint16_t mask = 0;
    for (std::size_t i = 0; i < slot_count; ++i) {
        const FingerSlot& slot = slots_[i];
        if (slot.down && slot.position) {
            const PercentPoint phone = transform_.apply(*slot.position);
            if (within_bounds(phone)) {
                contacts[i] = {.down = true, .x_percent = phone.x, .y_percent = phone.y};
                mask = static_cast<std::uint16_t>(mask | (1U << i));
                continue;
            }
        }
        contacts[i] = lifted_at(last_coords_[i]);
    }
    return {vokta::hid::multi_touch_report(contacts), mask};
}

std::optional<std::size_t> FingerTable::free_auxiliary_slot() {
    expire_reservations(clock_ms());
    for (std::size_t i = slot_count; i-- > 0;) {
        if (!slots_[i].down && reservations_[i].state == ReservationState::none) {
            return i;
        }
    }
    return std::nullopt;
}

void FingerTable::ios_output() {
    if (batch_depth_ != 0 || !ios_session_ready()) {
        return;
    }
    BuiltFrame built = build_frame();
    IosFrameMeta meta{};
    if (three_touch_compat_ && std::popcount(built.down_mask) == 3) {
        if (!auxiliary_) {
            const std::optional<std::size_t> free = free_auxiliary_slot();
            if (free) {
                auxiliary_ = static_cast<std::uint32_t>(*free);
                meta.contacts.aux_added = true;
                aux_warned_ = false;
            } else if (!aux_warned_) {
                aux_warned_ = true;
                ++counters_.no_slot;
                VOKTA_LOG_WARN(log_target, "iOS auxiliary skipped: no unreserved slot");
            }
        }
    } else {
        aux_warned_ = false;
        meta.contacts.aux_released_slot = slot_byte(std::exchange(auxiliary_, std::nullopt));
    }
    if (auxiliary_) {
        write_auxiliary(built.frame, *auxiliary_);
    }
    meta.contacts.aux_slot = slot_byte(auxiliary_);
    meta.session_generation = session_generation_.value_or(0);
    meta.down_mask = built.down_mask;
    (void)ios_submit(built.frame, meta, false);
}

std::expected<void, std::string> FingerTable::ios_submit(const vokta::hid::MultiTouchReport& frame,
                                                         const IosFrameMeta& meta, bool forced) {
    if (fault_latched_) {
        return std::unexpected(std::string("iOS session faulted"));
    }
    if (!forced && last_frame_ && *last_frame_ == frame) {
        return {};
    }
    last_coords_ = frame_coords(frame);
    if (meta.contacts.aux_added) {
        ++counters_.aux_down;
    }
    if (meta.contacts.aux_released_slot) {
        ++counters_.aux_up;
    }
    const engine_bridge::IosSubmitOutcome outcome = sink_->submit_ios(frame, meta);
    if (!outcome) {
        const std::string error = outcome.error();
        ios_fail(error, meta);
        return std::unexpected(error);
    }
    if (outcome->has_value()) {
        last_frame_ = frame;
    }
    return {};
}

void FingerTable::ios_fail(const std::string& error, const IosFrameMeta& meta) {
    fault_latched_ = true;
    last_frame_.reset();
    ++counters_.submit_failures;

    IosFrameMeta cleanup{};
    if (auxiliary_) {
        cleanup.contacts.aux_released_slot = slot_byte(auxiliary_);
    } else if (meta.contacts.aux_released_slot) {
        cleanup.contacts.aux_released_slot = meta.contacts.aux_released_slot;
    } else {
        cleanup.contacts.aux_released_slot = meta.contacts.aux_slot;
    }
    cleanup.session_generation = session_generation_.value_or(meta.session_generation);
    auxiliary_.reset();
    if (cleanup.contacts.aux_released_slot) {
        ++counters_.aux_up;
    }

    const vokta::hid::MultiTouchReport frame = all_up_frame(last_coords_);
    pending_cleanup_ = PendingCleanup{frame, cleanup};
    if (sink_->submit_ios(frame, cleanup)) {
        pending_cleanup_.reset();
    } else {
        ++counters_.cleanup_failures;
    }

    slots_.fill(FingerSlot{});
    sink_->on_ios_failure(session_generation_);
    emit_summary();
    const std::string generation = session_generation_ ? std::to_string(*session_generation_) : "none";
    VOKTA_LOG_ERROR(log_target, "iOS submission failed; input blocked until reload", {"error", error},
                    {"generation", generation});
}

bool FingerTable::evict_auxiliary() {
    const BuiltFrame built = build_frame();
    IosFrameMeta meta{};
    meta.contacts.aux_released_slot = slot_byte(auxiliary_);
    meta.session_generation = session_generation_.value_or(0);
    meta.down_mask = built.down_mask;
    if (!ios_submit(built.frame, meta, true)) {
        return false;
    }
    auxiliary_.reset();
    return true;
}

void FingerTable::end_batch() {
    if (batch_depth_ == 0) {
        return;
    }
    if (--batch_depth_ > 0) {
        return;
    }
    // Held open while the remaining contacts lift, so none of them sends a frame of its own.
    batch_depth_ = 1;
    for (std::size_t i = 0; i < slot_count; ++i) {
        release_slot(i, std::nullopt);
    }
    last_frame_.reset();
    batch_depth_ = 0;

    const bool was_bound = session_generation_.has_value();
    if (ios_session_ready()) {
        const std::optional<std::uint32_t> former = std::exchange(auxiliary_, std::nullopt);
        if (former || was_bound) {
            IosFrameMeta meta{};
            meta.contacts.aux_released_slot = slot_byte(former);
            meta.session_generation = session_generation_.value_or(0);
            (void)ios_submit(all_up_frame(last_coords_), meta, true);
        }
    }
    last_frame_.reset();
    emit_summary();
}

json::Value FingerTable::output_summary() const {
    json::Value summary = json::Value::object();
    if (session_generation_) {
        summary["sessionGeneration"] = *session_generation_;
    } else {
        summary["sessionGeneration"] = nullptr;
    }
    summary["auxDownCount"] = counters_.aux_down;
    summary["auxUpCount"] = counters_.aux_up;
    summary["noSlotCount"] = counters_.no_slot;
    summary["submitFailures"] = counters_.submit_failures;
    summary["cleanupFailures"] = counters_.cleanup_failures;
    summary["pendingCleanup"] = pending_cleanup_.has_value();
    summary["compatEnabled"] = three_touch_compat_;
    summary["stage"] = "submit_attempt";
    return summary;
}

void FingerTable::emit_summary() {
    const json::Value summary = output_summary();
    VOKTA_LOG_INFO(log_target, "iOS output summary", {"summary", json::to_string(summary)});
    sink_->ios_output_summary(summary);
}

}  // namespace vokta::runtime_engine::fingers
