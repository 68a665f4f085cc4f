#include "desktop/runtime_engine/mappers/dpad.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/mappers/recoil.hpp"
#include "desktop/runtime_engine/mappers/screen_pixels.hpp"

namespace vokta::runtime_engine::mappers {

namespace {

// An empty key name stands for no binding and matches nothing.
bool bound_to(const rt::KeyEvent& event, const profile::Shortcut& shortcut) {
    return !shortcut.key_name.empty() && matches(event, shortcut);
}

}  // namespace

std::shared_ptr<DpadCell> DpadMapper::create(const profile::DpadMapping& mapping, context::MapperContext context,
                                             std::uint64_t owner) {
    auto cell = std::make_shared<DpadCell>(mapping, std::move(context), owner);
    cell->try_borrow()->self_ = cell;
    return cell;
}

DpadMapper::DpadMapper(const profile::DpadMapping& mapping, context::MapperContext context, std::uint64_t owner)
    : config_(mapping),
      context_(std::move(context)),
      owner_(owner),
      base_radius_(std::trunc(mapping.radius * context_.short_side / 100)),
      radius_offset_(std::trunc(mapping.radius_offset_value * context_.short_side / 100)) {
    motion_.centre = to_pixels(context_, mapping.position);
    motion_.rest_point = motion_.centre;
    motion_.position_now = motion_.centre;
    motion_.target = motion_.centre;
    motion_.radius_now = base_radius_;
}

template <class Step>
rt::Callback DpadMapper::on_self(Step step) const {
    return [weak = self_, step] {
        if (const std::shared_ptr<DpadCell> cell = weak.lock()) {
            if (DpadCell::Borrow mapper = cell->try_borrow()) {
                step(*mapper);
            }
        }
    };
}

std::optional<DpadDirection> DpadMapper::direction_of(const rt::KeyEvent& event) const {
    const std::array<std::pair<const profile::Shortcut*, DpadDirection>, 4> keys = {{
        {&config_.up, DpadDirection::up},
        {&config_.down, DpadDirection::down},
        {&config_.left, DpadDirection::left},
        {&config_.right, DpadDirection::right},
    }};
    for (const auto& [shortcut, direction] : keys) {
        if (bound_to(event, *shortcut)) {
            return direction;
        }
    }
    return std::nullopt;
}

bool DpadMapper::is_radius_key(const rt::KeyEvent& event) const {
    return config_.enable_radius_change && config_.change_radius_shortcut &&
           bound_to(event, *config_.change_radius_shortcut);
}

json::Value DpadMapper::dirs() const {
    json::Value letters = json::Value::array();
    for (const DpadDirection d : motion_.held_order) {
        letters.push_back(direction_letter(d));
    }
    return letters;
}

void DpadMapper::cancel(std::optional<rt::TimerId>& timer) {
    if (timer) {
        context_.rt->clear_timer(*std::exchange(timer, std::nullopt));
    }
}

void DpadMapper::on_key_down(const rt::KeyEvent& event) {
    if (shut_down_) {
        return;
    }
    if (const std::optional<DpadDirection> d = direction_of(event)) {
        std::erase(motion_.held_order, *d);
        motion_.held_order.push_back(*d);
        plan();
        if (!motion_.down && !stop_scheduled_) {
            const double elapsed = context_.rt->now() - last_stop_;
            if (last_stop_ > 0 && elapsed < dpad_repress_cooldown_ms) {
                const double wait = dpad_repress_cooldown_ms - elapsed;
                if (context_.tracing()) {
                    context_.trace(
                        "dpad_repress_wait", owner_,
                        json::Value{{"waitMs", wait}, {"cooldownMs", dpad_repress_cooldown_ms}, {"dirs", dirs()}});
                }
                cancel(start_timer_);
                start_timer_ = context_.rt->set_timeout(wait, on_self([](DpadMapper& m) { m.delayed_start(); }));
            } else {
                start();
            }
        } else if (stop_scheduled_) {
            stop_scheduled_ = false;
            cancel(release_timer_);
            if (context_.tracing()) {
                context_.trace("dpad_stop_cancelled", owner_, json::Value{{"dirs", dirs()}});
            }
        }
        return;
    }
    if (!is_radius_key(event)) {
        return;
    }
    if (config_.hold_to_change_radius) {
        if (!radius_changed_) {
            motion_.radius_now += radius_offset_;
            radius_changed_ = true;
            plan();
        }
        return;
    }
    motion_.radius_now += radius_changed_ ? -radius_offset_ : radius_offset_;
    radius_changed_ = !radius_changed_;
    plan();
}

void DpadMapper::on_key_up(const rt::KeyEvent& event) {
    if (shut_down_) {
        return;
    }
    if (is_radius_key(event) && config_.hold_to_change_radius && radius_changed_) {
        motion_.radius_now -= radius_offset_;
        radius_changed_ = false;
        plan();
    }
    const std::optional<DpadDirection> d = direction_of(event);
    if (!d) {
        return;
    }
    std::erase(motion_.held_order, *d);
    plan();
    if (motion_.held_order.empty() && motion_.down && !stop_scheduled_) {
        stop_scheduled_ = true;
        if (context_.tracing()) {
            context_.trace("dpad_stop_scheduled", owner_, json::Value{{"releaseDelayMs", config_.release_delay}});
        }
        release_timer_ = context_.rt->set_timeout(config_.release_delay,
                                                  on_self([](DpadMapper& m) { m.release_delay_over(); }));
    }
}

void DpadMapper::delayed_start() {
    start_timer_.reset();
    // Every key went up during the wait: a contact put down now would have no stop scheduled.
    if (motion_.held_order.empty()) {
        return;
    }
    start();
}

void DpadMapper::start() {
    if (shut_down_) {
        return;
    }
    // A wait still pending would put a second contact down.
    cancel(start_timer_);
    motion_.down = true;
    const PixelPoint p = planner().dpad_offset(motion_, motion_.centre);
    motion_.origin = p;
    motion_.position_now = p;
    motion_.press_time = context_.rt->now();
    last_tick_ = 0;
    const std::int32_t slot = context_.finger_down(owner_, p.x, p.y);
    motion_.first_plan = true;
    plan();
    if (context_.tracing()) {
        context_.trace("dpad_down", owner_,
                       json::Value{{"slot", slot},
                                   {"dirs", dirs()},
                                   {"radius", motion_.radius_now},
                                   {"cx", p.x},
                                   {"cy", p.y},
                                   {"tx", motion_.target.x},
                                   {"ty", motion_.target.y}});
    }
    if (shut_down_) {
        return;
    }
    cancel(tick_timer_);
    tick();
    if (const std::optional<double> period = dpad_tick_period(config_.frequency)) {
        tick_timer_ = context_.rt->set_interval(*period, on_self([](DpadMapper& m) { m.tick(); }));
    }
}

void DpadMapper::stop(const char* reason) {
    cancel(release_timer_);
    cancel(start_timer_);
    cancel(tick_timer_);
    const bool was_down = motion_.down;
    context_.finger_up(owner_, std::nullopt, false, context::no_slot);
    if (was_down && context_.tracing()) {
        context_.trace("dpad_up", owner_, json::Value{{"reason", reason}});
    }
    motion_.down = false;
    stop_scheduled_ = false;
    last_tick_ = 0;
    last_stop_ = context_.rt->now();
    if (motion_.held_order.empty()) {
        motion_.position_now = planner().dpad_offset(motion_, motion_.rest_point);
    }
    if (config_.enable_human_like_movement) {
        motion_.drop_path();
    }
}

void DpadMapper::tick() {
    const double t = context_.rt->now();
    const std::optional<double> expected = dpad_tick_period(config_.frequency);
    if (last_tick_ > 0 && !motion_.held_order.empty() && expected) {
        const double late = t - last_tick_;
        if (late > 2 * *expected && context_.tracing()) {
            context_.trace("dpad_tick_late", owner_, json::Value{{"intervalMs", late}, {"expectedMs", *expected}});
        }
    }
    last_tick_ = t;
    if (motion_.held_order.empty()) {
        return;
    }
    bool taken = false;
    PixelPoint point;
    if (config_.enable_human_like_movement) {
        if (motion_.path_active && motion_.path_index < motion_.path.size()) {
            point = motion_.path[motion_.path_index++];
            taken = true;
        } else {
            motion_.path_active = false;
            if (config_.enable_jitter) {
                motion_.jitter_active = true;
            }
            // Only a swing built just now is followed, never the spent path it would replace.
            if (motion_.jitter_active && planner().plan_jitter(motion_) && !motion_.path.empty()) {
                point = motion_.path.front();
                motion_.path_index = 1;
                taken = true;
            }
        }
    }
    if (!taken) {
        point = planner().direct_step(motion_, t);
    }
    context_.finger_move(owner_, point, false, context::no_slot);
    motion_.position_now = point;
}

void DpadMapper::release_delay_over() {
    release_timer_.reset();
    if (motion_.held_order.empty()) {
        stop("release_delay");
    }
    stop_scheduled_ = false;
}

void DpadMapper::reset() {
    stop("reset");
    motion_.held_order.clear();
    motion_.rest_point = motion_.centre;
    last_stop_ = 0;
    motion_.press_time = 0;
    motion_.position_now = planner().dpad_offset(motion_, motion_.rest_point);
    if (config_.enable_human_like_movement) {
        motion_.drop_path();
        motion_.first_plan = true;
    }
    motion_.origin.reset();
}

void DpadMapper::shutdown() {
    shut_down_ = true;
    reset();
    radius_changed_ = false;
    motion_.radius_now = base_radius_;
}

}  // namespace vokta::runtime_engine::mappers
