#include "desktop/runtime_engine/mappers/aiming.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace vokta::runtime_engine::mappers {

using context::PixelPoint;
using profile::RecenterMode;

namespace {

constexpr double hid_max = 32767.0;
constexpr std::array<double, 4> shake_offsets = {0, 1, 0, -1};

double quantise(double v, double side) { return std::clamp(std::round(v / side * hid_max), 0.0, hid_max); }

double finite_or_one(double v) { return std::isfinite(v) ? v : 1.0; }

double distance(PixelPoint a, PixelPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

std::shared_ptr<AimingCell> AimingMapper::create(const profile::AimingMapping& mapping, context::MapperContext context,
                                                 std::uint64_t owner) {
    auto cell = std::make_shared<AimingCell>(mapping, std::move(context), owner);
    cell->try_borrow()->self_ = cell;
    return cell;
}

AimingMapper::AimingMapper(const profile::AimingMapping& mapping, context::MapperContext context, std::uint64_t owner)
    : config_(mapping),
      ctx_(std::move(context)),
      owner_(owner),
      aim_centre_{std::trunc(mapping.position.x * ctx_.width / 100.0),
                  std::trunc(mapping.position.y * ctx_.height / 100.0)},
      aim_radius_px_(mapping.has_boundary ? std::trunc(ctx_.short_side * mapping.radius / 100.0) : unbounded_radius_px),
      centre_(aim_centre_),
      radius_px_(aim_radius_px_),
      sensitivity_now_(aiming_sensitivity()),
      position_now_(aim_centre_),
      last_sent_(aim_centre_) {}

template <class Step>
rt::TimerId AimingMapper::schedule(double delay_ms, Step step) {
    return ctx_.rt->set_timeout(delay_ms, [weak = self_, step = std::move(step)] {
        if (const std::shared_ptr<AimingCell> cell = weak.lock()) {
            if (AimingCell::Borrow mapper = cell->try_borrow()) {
                step(*mapper);
            }
        }
    });
}

void AimingMapper::cancel(std::optional<rt::TimerId>& timer) {
    if (timer) {
        ctx_.rt->clear_timer(*std::exchange(timer, std::nullopt));
    }
}

RecenterMode AimingMapper::mode() const { return free_look_ ? fl_recenter_mode_ : config_.recenter_mode; }
bool AimingMapper::boundary() const { return free_look_ ? fl_has_boundary_ : config_.has_boundary; }
double AimingMapper::delay() const { return free_look_ ? fl_recenter_delay_ : config_.recenter_delay; }

PixelPoint AimingMapper::aiming_sensitivity() const { return {config_.sensitivity.x, config_.sensitivity.y}; }

void AimingMapper::restore_sensitivity() {
    if (sensitivity_overridden_) {
        sensitivity_now_ = free_look_ ? fl_sensitivity_ : aiming_sensitivity();
        sensitivity_overridden_ = false;
    }
}

void AimingMapper::clear_timers() {
    cancel(recentre_timer_);
    cancel(legacy_timer_);
    cancel(auto_release_timer_);
    cancel(place_timer_);
    cancel(switch_timer_);
    cancel(recoil_timer_);
    restore_sensitivity();
    recoil_running_ = false;
}

void AimingMapper::forget_contacts() {
    slot_now_ = slot_next_ = avoid_slot_ = context::no_slot;
    recentring_ = false;
    saved_position_.reset();
}

void AimingMapper::lift_all() { ctx_.finger_up(owner_, std::nullopt, false, context::no_slot); }

void AimingMapper::put_down_at_centre() {
    placed_ = true;
    const PixelPoint p = ctx_.jitter(centre_.x, centre_.y);
    const std::int32_t slot = ctx_.finger_down(owner_, p.x, p.y);
    forget_contacts();
    slot_now_ = slot;
    position_now_ = last_sent_ = p;
}

void AimingMapper::activate() {
    ctx_.ruzadi_pointer(true);
    active_ = true;
    ctx_.aiming_state_changed(true);
}

void AimingMapper::deactivate(std::optional<PixelPoint> park) {
    if (!active_) {
        return;
    }
    active_ = false;
    placed_ = false;
    // A free-look switch cut short here must not leave motion ignored after the next activation.
    switching_ = false;
    clear_timers();
    lift_all();
    forget_contacts();
    deactivated_at_ = ctx_.rt->now();
    const PixelPoint at = park.value_or(PixelPoint{50, 50});
    ctx_.pointer_parked(at.x, at.y);
    ctx_.ruzadi_pointer(false);
    ctx_.aiming_state_changed(false);
}

void AimingMapper::on_key_up(const rt::KeyEvent& /*event*/) {
    if (shut_down_) {
        return;
    }
    if (active_) {
        deactivate();
    } else {
        activate();
    }
}

void AimingMapper::on_motion(double dx, double dy) {
    if (shut_down_ || !active_) {
        return;
    }
    if (deactivated_at_ > 0 && ctx_.rt->now() - deactivated_at_ < aiming_deactivate_quiet_ms) {
        return;
    }
    // A non-finite movement would carry the contact to NaN for good.
    if (!std::isfinite(dx) || !std::isfinite(dy)) {
        return;
    }
    if (switching_ || (recentring_ && mode() != RecenterMode::Nonstop)) {
        return;
    }
    if (!placed_) {
        put_down_at_centre();
    } else if (!free_look_ && config_.auto_release && !recoil_running_) {
        cancel(auto_release_timer_);
        auto_release_timer_ = schedule(config_.auto_release_delay, [](AimingMapper& m) { m.on_auto_release_timer(); });
    }
    const PixelPoint h{position_now_.x + dx * finite_or_one(sensitivity_now_.x),
                       position_now_.y + dy * finite_or_one(sensitivity_now_.y)};
    hand_over();
    const bool inside = aiming_edge_margin_px < h.x && h.x < ctx_.width - aiming_edge_margin_px &&
                        aiming_edge_margin_px < h.y && h.y < ctx_.height - aiming_edge_margin_px &&
                        distance(h, centre_) < radius_px_ - aiming_boundary_inset_px;
    if (!boundary() || inside) {
        send(h);
        return;
    }
    recentre(h);
}

void AimingMapper::hand_over() {
    if (mode() != RecenterMode::Nonstop || slot_next_ == context::no_slot) {
        return;
    }
    if (slot_now_ != context::no_slot) {
        ctx_.finger_up(owner_, saved_position_.value_or(position_now_), true, slot_now_);
    }
    slot_now_ = std::exchange(slot_next_, context::no_slot);
    recentring_ = false;
    saved_position_.reset();
}

void AimingMapper::recentre(PixelPoint h) {
    switch (mode()) {
        case RecenterMode::Default:
            move_to(h);
            lift_for_recentre();
            if (delay() > 0) {
                cancel(recentre_timer_);
                recentre_timer_ = schedule(delay(), [](AimingMapper& m) { m.on_recentre_timer(); });
            } else {
                re_place();
            }
            break;
        case RecenterMode::Legacy:
            move_to(h);
            recentring_ = true;
            cancel(legacy_timer_);
            legacy_timer_ = schedule(aiming_legacy_rest_ms, [](AimingMapper& m) { m.on_legacy_timer(); });
            break;
        case RecenterMode::Nonstop:
            move_to(h);
            lift_for_recentre();
            break;
        case RecenterMode::Stop: {
            h.x = std::clamp(h.x, aiming_edge_margin_px, ctx_.width - aiming_edge_margin_px);
            h.y = std::clamp(h.y, aiming_edge_margin_px, ctx_.height - aiming_edge_margin_px);
            const double d = distance(h, centre_);
            const double limit = radius_px_ - aiming_boundary_inset_px;
            // At the centre itself there is no direction to slide along.
            if (d >= limit && d > 0) {
                h = PixelPoint{centre_.x + (h.x - centre_.x) * limit / d, centre_.y + (h.y - centre_.y) * limit / d};
            }
            send(h);
            break;
        }
    }
}

void AimingMapper::send(PixelPoint h) {
    position_now_ = h;
    if (quantise(h.x, ctx_.width) == quantise(last_sent_.x, ctx_.width) &&
        quantise(h.y, ctx_.height) == quantise(last_sent_.y, ctx_.height)) {
        return;
    }
    ctx_.finger_move(owner_, h, false, context::no_slot);
    last_sent_ = h;
}

void AimingMapper::move_to(PixelPoint p) {
    ctx_.finger_move(owner_, p, slot_now_ != context::no_slot, slot_now_);
    position_now_ = last_sent_ = p;
}

void AimingMapper::lift_for_recentre() {
    recentring_ = true;
    switch (mode()) {
        case RecenterMode::Nonstop: {
            saved_position_ = position_now_;
            slot_next_ = ctx_.finger_down(owner_, centre_.x, centre_.y);
            if (slot_next_ == context::no_slot) {
                recentring_ = false;
                saved_position_.reset();
            } else {
                position_now_ = last_sent_ = centre_;
            }
            return;
        }
        case RecenterMode::Default:
        case RecenterMode::Legacy:
            avoid_slot_ = mode() == RecenterMode::Default ? slot_now_ : context::no_slot;
            ctx_.finger_up(owner_, position_now_, slot_now_ != context::no_slot, slot_now_);
            slot_now_ = context::no_slot;
            return;
        case RecenterMode::Stop:
            avoid_slot_ = context::no_slot;
            ctx_.finger_up(owner_, position_now_, false, context::no_slot);
            slot_now_ = context::no_slot;
            return;
    }
}

void AimingMapper::re_place() {
    if (!active_) {
        return;
    }
    position_now_ = last_sent_ = centre_;
    slot_now_ = ctx_.finger_down(owner_, centre_.x, centre_.y, avoid_slot_);
    avoid_slot_ = context::no_slot;
    recentring_ = false;
}

void AimingMapper::on_recentre_timer() {
    recentre_timer_.reset();
    re_place();
}

void AimingMapper::on_legacy_timer() {
    legacy_timer_.reset();
    if (!active_ || !placed_) {
        return;
    }
    lift_for_recentre();
    const double rest = delay() - aiming_legacy_rest_ms;
    if (rest <= 0) {
        re_place();
        return;
    }
    cancel(recentre_timer_);
    recentre_timer_ = schedule(rest, [](AimingMapper& m) { m.on_recentre_timer(); });
}

void AimingMapper::on_auto_release_timer() {
    auto_release_timer_.reset();
    placed_ = false;
    clear_timers();
    lift_all();
    forget_contacts();
}

void AimingMapper::reset() {
    if (free_look_) {
        centre_ = position_now_ = last_sent_ = aim_centre_;
        sensitivity_now_ = aiming_sensitivity();
        radius_px_ = aim_radius_px_;
        free_look_ = false;
    }
    recentring_ = placed_ = switching_ = false;
    clear_timers();
    lift_all();
    forget_contacts();
}

void AimingMapper::shutdown() {
    shut_down_ = true;
    reset();
    recoil_.reset();
    shake_counter_ = 0;
    recoil_running_ = sensitivity_overridden_ = false;
}

// Free look.

void AimingMapper::leave_area() {
    clear_timers();
    recentring_ = false;
    placed_ = false;
    switching_ = true;
    lift_all();
    forget_contacts();
}

void AimingMapper::arm_switch(double settle_ms) {
    switch_timer_ = schedule(aiming_switch_ms, [settle_ms](AimingMapper& m) { m.on_switch_timer(settle_ms); });
}

void AimingMapper::begin_free_look(const context::FreeLookParams& params) {
    leave_area();
    free_look_ = true;
    fl_recenter_mode_ = params.recenter_mode;
    fl_has_boundary_ = params.has_boundary;
    fl_recenter_delay_ = params.recenter_delay;
    fl_sensitivity_ = sensitivity_now_ = params.sensitivity;
    centre_ = position_now_ = last_sent_ = params.centre;
    radius_px_ = params.radius_px;
    arm_switch(params.enter_delay);
}

void AimingMapper::end_free_look(const context::FreeLookParams& params) {
    leave_area();
    centre_ = position_now_ = last_sent_ = aim_centre_;
    free_look_ = false;
    sensitivity_now_ = aiming_sensitivity();
    radius_px_ = aim_radius_px_;
    arm_switch(params.exit_delay);
}

void AimingMapper::on_switch_timer(double settle_ms) {
    switch_timer_.reset();
    if (shut_down_) {
        return;
    }
    if (settle_ms > 0) {
        place_timer_ = schedule(settle_ms, [](AimingMapper& m) { m.on_place_timer(); });
    } else {
        on_place_timer();
    }
}

void AimingMapper::on_place_timer() {
    place_timer_.reset();
    put_down_at_centre();
    switching_ = false;
}

// Recoil.

void AimingMapper::stop_recoil_timers() {
    // Only recoil's own timers: a recentre or free-look switch in progress runs to its end, so the
    // contact is never left lifted or the motion ignored.
    cancel(recoil_timer_);
    cancel(auto_release_timer_);
    restore_sensitivity();
    recoil_running_ = false;
}

void AimingMapper::set_recoil(const context::RecoilParams& params) {
    stop_recoil_timers();
    if (params.strength == 0 || !std::isfinite(params.strength)) {
        return;
    }
    if (params.override_sensitivity) {
        sensitivity_now_ = params.sensitivity;
        sensitivity_overridden_ = true;
    }
    recoil_ = params;
    recoil_step();
    recoil_timer_ = schedule(params.period_ms, [](AimingMapper& m) { m.on_recoil_timer(); });
}

void AimingMapper::on_recoil_timer() {
    recoil_timer_.reset();
    if (shut_down_ || !recoil_) {
        return;
    }
    recoil_step();
    if (recoil_) {
        recoil_timer_ = schedule(recoil_->period_ms, [](AimingMapper& m) { m.on_recoil_timer(); });
    }
}

void AimingMapper::recoil_step() {
    if (!active_ || !recoil_) {
        return;
    }
    recoil_running_ = true;
    // The contact is between areas; the switch puts it down and the next step pulls it.
    if (switching_) {
        return;
    }
    hand_over();
    PixelPoint p;
    if (placed_) {
        p = PixelPoint{position_now_.x, position_now_.y + recoil_->strength};
        if (recoil_->shake) {
            p.x += shake_offsets[shake_counter_ % shake_offsets.size()];
            ++shake_counter_;
        }
        ctx_.finger_move(owner_, p, slot_now_ != context::no_slot, slot_now_);
    } else {
        put_down_at_centre();
        p = position_now_;
    }
    position_now_ = last_sent_ = p;
}

void AimingMapper::stop_recoil() {
    restore_sensitivity();
    recoil_running_ = false;
    cancel(recoil_timer_);
    recoil_.reset();
}

}  // namespace vokta::runtime_engine::mappers
