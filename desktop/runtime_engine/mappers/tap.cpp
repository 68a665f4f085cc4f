#include "desktop/runtime_engine/mappers/tap.hpp"

#include <utility>

#include "desktop/runtime_engine/mappers/primary_gate.hpp"

namespace vokta::runtime_engine::mappers {

using profile::TapMode;

std::shared_ptr<TapCell> TapMapper::create(const profile::TapMapping& mapping, context::MapperContext context,
                                           std::uint64_t owner, double x, double y) {
    auto cell = std::make_shared<TapCell>(mapping, std::move(context), owner, x, y);
    cell->try_borrow()->self_ = cell;
    return cell;
}

TapMapper::TapMapper(const profile::TapMapping& mapping, context::MapperContext context, std::uint64_t owner, double x,
                     double y)
    : mode_(mapping.mode),
      interval_(mapping.interval),
      duration_(mapping.duration),
      sync_release_while_long_press_(mapping.sync_release_while_long_press),
      x_(x),
      y_(y),
      context_(std::move(context)),
      owner_(owner) {}

void TapMapper::put_down() {
    const context::PixelPoint at = context_.jitter(x_, y_);
    context_.finger_down(owner_, at.x, at.y);
}

void TapMapper::tap() {
    if (shut_down_) {
        return;
    }
    put_down();
    context_.rt->set_timeout(duration_, context_.lift_later(owner_));
}

void TapMapper::on_key_down(const rt::KeyEvent& event) {
    if (shut_down_ || !primary_button_gate(context_, event)) {
        return;
    }
    switch (mode_) {
        case TapMode::Sync: put_down(); break;
        case TapMode::Interval:
            if (interval_timer_) {
                break;
            }
            tap();
            interval_timer_ = context_.rt->set_interval(interval_, [weak = self_] {
                if (const std::shared_ptr<TapCell> cell = weak.lock()) {
                    if (TapCell::Borrow mapper = cell->try_borrow()) {
                        mapper->tap();
                    }
                }
            });
            break;
        case TapMode::SingleOnDown: tap(); break;
        case TapMode::Single: pressed_at_ = context_.rt->now(); break;
        case TapMode::Long:
            pressed_at_ = context_.rt->now();
            if (long_timer_) {
                context_.rt->clear_timer(*long_timer_);
            }
            long_pressed_ = true;
            long_contact_ = false;
            long_timer_ = context_.rt->set_timeout(tap_hold_threshold_ms,
                                                   [weak = self_, sync = sync_release_while_long_press_] {
                                                       on_long_timer(weak, sync);
                                                   });
            break;
    }
}

void TapMapper::on_long_timer(const std::weak_ptr<TapCell>& weak, bool sync_release) {
    const std::shared_ptr<TapCell> cell = weak.lock();
    if (!cell) {
        return;
    }
    TapCell::Borrow mapper = cell->try_borrow();
    if (!mapper) {
        return;
    }
    if (!sync_release) {
        mapper->tap();
        return;
    }
    if (mapper->shut_down_ || !mapper->long_pressed_ || mapper->long_contact_) {
        return;
    }
    mapper->put_down();
    mapper->long_contact_ = true;
}

void TapMapper::on_key_up(const rt::KeyEvent& event) {
    if (shut_down_ || !primary_button_gate(context_, event)) {
        return;
    }
    switch (mode_) {
        case TapMode::Sync: context_.finger_up(owner_, std::nullopt, false, context::no_slot); break;
        case TapMode::Interval:
            if (interval_timer_) {
                context_.rt->clear_timer(*std::exchange(interval_timer_, std::nullopt));
            }
            break;
        case TapMode::SingleOnDown: break;
        case TapMode::Single:
            if (context_.rt->now() - pressed_at_ <= tap_hold_threshold_ms) {
                tap();
            }
            break;
        case TapMode::Long: {
            if (long_timer_) {
                context_.rt->clear_timer(*std::exchange(long_timer_, std::nullopt));
            }
            const bool had_contact = long_contact_;
            long_pressed_ = false;
            long_contact_ = false;
            if (had_contact) {
                context_.finger_up(owner_, std::nullopt, false, context::no_slot);
            }
            break;
        }
    }
}

void TapMapper::reset() {
    if (interval_timer_) {
        context_.rt->clear_timer(*std::exchange(interval_timer_, std::nullopt));
    }
    if (long_timer_) {
        context_.rt->clear_timer(*std::exchange(long_timer_, std::nullopt));
    }
    long_pressed_ = false;
    long_contact_ = false;
    context_.finger_up(owner_, std::nullopt, false, context::no_slot);
    pressed_at_ = 0;
}

void TapMapper::shutdown() {
    shut_down_ = true;
    reset();
}

}  // namespace vokta::runtime_engine::mappers
