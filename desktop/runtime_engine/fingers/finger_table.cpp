#include "desktop/runtime_engine/fingers/finger_table.hpp"

#include <compare>
#include <utility>
#include <vector>

#include "common/log/log.hpp"
#include "desktop/runtime_engine/fingers/finger_drops.hpp"
#include "desktop/runtime_engine/fingers/finger_log.hpp"
#include "desktop/runtime_engine/fingers/finger_switches.hpp"

namespace vokta::runtime_engine::fingers {
namespace {

std::optional<PercentPoint> given_or_stored(const FingerSlot& slot, std::optional<PercentPoint> given) {
    if (given) {
        return given;
    }
    return slot.position;
}

}  // namespace

FingerTable::FingerTable(std::shared_ptr<engine_bridge::TouchOutputSink> sink, FingerTableOptions options)
    : sink_(std::move(sink)),
      clock_(options.clock != nullptr ? options.clock : &platform::system_monotonic_clock()),
      clock_origin_(clock_->now()),
      aiming_high_slots_(options.aiming_high_slots) {
    if (options.three_touch_compat) {
        three_touch_compat_ = *options.three_touch_compat;
    } else {
        three_touch_compat_ = ios_three_touch_compat();
    }
}

double FingerTable::clock_ms() const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(clock_->now() - clock_origin_);
    return static_cast<double>(elapsed.count()) / 1e6;
}

std::size_t FingerTable::down_count() const {
    std::size_t count = 0;
    for (const FingerSlot& slot : slots_) {
        count += slot.down ? 1 : 0;
    }
    return count;
}

void FingerTable::expire_reservations(double now) {
    for (std::size_t i = 0; i < slot_count; ++i) {
        const SlotReservation& r = reservations_[i];
        if (r.state == ReservationState::timed && r.sticky == 1 && !slots_[i].down && r.expires_at_ms <= now) {
            reservations_[i] = SlotReservation{};
        }
    }
}

bool FingerTable::selectable(std::size_t index, std::uint32_t avoid) const {
    return !slots_[index].down && index != avoid && !(auxiliary_ && *auxiliary_ == index);
}

SlotPolicy FingerTable::policy_of(OwnerId owner) const {
    const auto found = owner_policies_.find(owner);
    return found == owner_policies_.end() ? SlotPolicy::free : found->second;
}

std::optional<std::size_t> FingerTable::choose_slot(OwnerId owner, std::uint32_t avoid) {
    for (std::size_t i = 0; i < slot_count; ++i) {
        const SlotReservation& r = reservations_[i];
        if (selectable(i, avoid) && r.state != ReservationState::none && r.owner == owner) {
            return i;
        }
    }

    const SlotPolicy policy = policy_of(owner);
    if (policy == SlotPolicy::pinned) {
        return std::nullopt;
    }
    const SlotReservation own{.state = ReservationState::held, .expires_at_ms = 0, .owner = owner, .sticky = 1};

    for (std::size_t i = 0; i < slot_count; ++i) {
        if (selectable(i, avoid) && reservations_[i].state == ReservationState::none) {
            if (policy == SlotPolicy::sticky) {
                reservations_[i] = own;
            }
            return i;
        }
    }

    std::optional<std::size_t> oldest;
    for (std::size_t i = 0; i < slot_count; ++i) {
        const SlotReservation& r = reservations_[i];
        if (selectable(i, avoid) && r.state == ReservationState::timed && r.sticky == 1 &&
            (!oldest || std::strong_order(r.expires_at_ms, reservations_[*oldest].expires_at_ms) < 0)) {
            oldest = i;
        }
    }
    if (oldest) {
        const std::size_t i = *oldest;
        VOKTA_LOG_INFO(log_target, "contact slot reservation preempted under pressure", {"slot", i},
                       {"from", reservations_[i].owner}, {"to", owner});
        reservations_[i] = policy == SlotPolicy::sticky ? own : SlotReservation{};
        return i;
    }

    if (ios_mode_ && auxiliary_ && *auxiliary_ != avoid && batch_depth_ == 0 && session_generation_) {
        const std::size_t i = *auxiliary_;
        if (evict_auxiliary()) {
            if (policy == SlotPolicy::sticky) {
                reservations_[i] = own;
            }
            return i;
        }
    }
    return std::nullopt;
}

void FingerTable::refuse_placement() {
    VOKTA_LOG_ERROR(log_target, "all fingers are currently occupied");
    count_finger_drop();
}

std::uint32_t FingerTable::place(OwnerId owner, double x, double y, std::uint32_t avoid_slot) {
    if (ios_mode_ && !ios_session_ready()) {
        return no_slot;
    }
    const PercentPoint phone = transform_.apply({x, y});
    if (!within_bounds(phone)) {
        return no_slot;
    }
    expire_reservations(clock_ms());

    const std::optional<std::size_t> chosen = choose_slot(owner, avoid_slot);
    if (!chosen) {
        refuse_placement();
        return no_slot;
    }
    const std::size_t index = *chosen;
    slots_[index] = FingerSlot{.owner = owner, .position = PercentPoint{x, y}, .down = true};

    if (ios_mode_) {
        ios_output();
        if (fault_latched_) {
            return no_slot;
        }
    } else {
        const std::size_t count = down_count();
        send_single(true, index, phone, count);
        refresh_other_contacts(index, count);
    }
    if (observer_) {
        observer_->on_down(static_cast<std::uint32_t>(index), x, y);
    }
    return static_cast<std::uint32_t>(index);
}

template <class Step>
bool FingerTable::each_selected(OwnerId owner, bool by_slot, std::uint32_t slot, Step step) {
    if (by_slot && slot < slot_count) {
        return step(slot);
    }
    bool any = false;
    for (std::size_t i = 0; i < slot_count; ++i) {
        if (slots_[i].down && slots_[i].owner == owner) {
            any = step(i) || any;
        }
    }
    return any;
}

bool FingerTable::move_contact(OwnerId owner, std::optional<PercentPoint> position, bool by_slot, std::uint32_t slot) {
    return each_selected(owner, by_slot, slot, [&](std::size_t i) { return move_slot(i, position); });
}

bool FingerTable::lift(OwnerId owner, std::optional<PercentPoint> position, bool by_slot, std::uint32_t slot) {
    return each_selected(owner, by_slot, slot, [&](std::size_t i) { return release_slot(i, position); });
}

void FingerTable::release_all() {
    const bool opened = ios_mode_ && batch_depth_ == 0;
    if (opened) {
        begin_batch();
    }
    for (std::size_t i = 0; i < slot_count; ++i) {
        release_slot(i, std::nullopt);
    }
    if (opened) {
        end_batch();
    }
    last_frame_.reset();
}

void FingerTable::send_single(bool touching, std::size_t index, PercentPoint phone, std::size_t count) {
    const vokta::hid::TouchReport report = vokta::hid::touch_report(touching, static_cast<std::uint8_t>(index), phone.x,
                                                                    phone.y, static_cast<std::uint8_t>(count));
    sent_coords_[index] = {vokta::hid::report_coordinate(phone.x), vokta::hid::report_coordinate(phone.y)};
    sink_->submit_touch(report);
}

void FingerTable::send_single_raw(bool touching, std::size_t index, HidPoint point, std::size_t count) {
    send_single(touching, index, {percent_of_hid(point.x), percent_of_hid(point.y)}, count);
}

void FingerTable::refresh_other_contacts(std::size_t except, std::size_t count) {
    for (std::size_t i = 0; i < slot_count; ++i) {
        if (i == except || !slots_[i].down || !slots_[i].position) {
            continue;
        }
        const PercentPoint phone = transform_.apply(*slots_[i].position);
        if (within_bounds(phone)) {
            send_single(true, i, phone, count);
        }
    }
}

bool FingerTable::move_slot(std::size_t index, std::optional<PercentPoint> position) {
    FingerSlot& slot = slots_[index];
    if (!slot.down) {
        return false;
    }
    const std::optional<PercentPoint> target = given_or_stored(slot, position);
    if (!target) {
        return false;
    }
    const PercentPoint phone = transform_.apply(*target);
    if (!within_bounds(phone)) {
        release_slot(index, std::nullopt);
        return true;
    }
    slot.position = *target;
    if (ios_mode_) {
        ios_output();
    } else {
        send_single(true, index, phone, down_count());
    }
    if (observer_) {
        observer_->on_move(static_cast<std::uint32_t>(index), target->x, target->y);
    }
    return true;
}

bool FingerTable::release_slot(std::size_t index, std::optional<PercentPoint> position) {
    FingerSlot& slot = slots_[index];
    if (!slot.down) {
        return false;
    }
    const std::optional<PercentPoint> at = given_or_stored(slot, position);
    slot = FingerSlot{};
    if (observer_ && at) {
        observer_->on_up(static_cast<std::uint32_t>(index), at->x, at->y);
    }

    SlotReservation& reservation = reservations_[index];
    if (reservation.state != ReservationState::none && reservation.sticky == 1) {
        reservation.state = ReservationState::timed;
        reservation.expires_at_ms = clock_ms() + sticky_hold_ms;
    }

    if (ios_mode_) {
        ios_output();
        return true;
    }
    const std::size_t count = down_count();
    std::optional<PercentPoint> phone;
    if (at) {
        phone = transform_.apply(*at);
    }
    if (phone && is_finite(*phone)) {
        send_single(false, index, *phone, count);
    } else {
        // The phone must never keep a contact down: lift where the contact was last reported.
        send_single_raw(false, index, sent_coords_[index], count);
    }
    refresh_other_contacts(index, count);
    return true;
}

void FingerTable::reset_reservations() {
    reservations_.fill(SlotReservation{});
    owner_policies_.clear();
}

void FingerTable::register_owner(OwnerId owner, SlotPolicy policy) { owner_policies_.insert_or_assign(owner, policy); }

std::uint32_t FingerTable::pin_pair(OwnerId owner) {
    bool high = false;
    if (aiming_high_slots_) {
        high = *aiming_high_slots_;
    } else {
        high = aiming_high_slots();
    }
    std::uint32_t pinned = 0;
    for (std::size_t step = 0; step < slot_count && pinned < 2; ++step) {
        const std::size_t i = high ? slot_count - 1 - step : step;
        if (reservations_[i].state == ReservationState::none && !slots_[i].down && !(auxiliary_ && *auxiliary_ == i)) {
            reservations_[i] = {.state = ReservationState::held, .expires_at_ms = 0, .owner = owner, .sticky = 0};
            ++pinned;
        }
    }
    return pinned;
}

bool FingerTable::set_orientation(std::uint8_t rotation) { return transform_.set_orientation(rotation); }

bool FingerTable::set_transform(const std::optional<AffineMatrix>& matrix) { return transform_.set_matrix(matrix); }

}  // namespace vokta::runtime_engine::fingers
