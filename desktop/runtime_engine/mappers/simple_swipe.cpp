#include "desktop/runtime_engine/mappers/simple_swipe.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "desktop/runtime_engine/mappers/primary_gate.hpp"
#include "desktop/runtime_engine/mappers/screen_pixels.hpp"

namespace vokta::runtime_engine::mappers {

using profile::SwipeDirection;
using profile::SwipeMode;

namespace {

std::size_t swipe_point_count(double duration) {
    const double wanted = std::ceil(duration / swipe_step_ms);
    if (!(wanted >= 1)) {
        return 1;  // zero, negative or NaN
    }
    if (wanted >= static_cast<double>(max_swipe_points)) {
        return max_swipe_points;
    }
    return static_cast<std::size_t>(wanted);
}

}  // namespace

std::vector<PathPoint> build_swipe_path(context::PixelPoint from, context::PixelPoint to, double duration) {
    const std::size_t n = swipe_point_count(duration);
    // Equal to the 8 ms step below the cap; above it the steps widen so the walk keeps its length.
    const double per_point = duration / static_cast<double>(n);
    const double delay = per_point > swipe_step_ms ? per_point : swipe_step_ms;
    const double d = n > 1 ? static_cast<double>(n - 1) : 1.0;
    const double sx = (to.x - from.x) / d;
    const double sy = (to.y - from.y) / d;
    std::vector<PathPoint> path;
    path.reserve(n);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double k = static_cast<double>(i);
        path.push_back({std::floor(from.x + sx * k + 0.5), std::floor(from.y + sy * k + 0.5), delay});
    }
    path.push_back({to.x, to.y, delay});
    return path;
}

std::shared_ptr<SimpleSwipeCell> SimpleSwipeMapper::create(const profile::SimpleSwipeMapping& mapping,
                                                           context::MapperContext context, std::uint64_t owner) {
    auto cell = std::make_shared<SimpleSwipeCell>(mapping, std::move(context), owner);
    cell->try_borrow()->self_ = cell;
    return cell;
}

SimpleSwipeMapper::SimpleSwipeMapper(const profile::SimpleSwipeMapping& mapping, context::MapperContext context,
                                     std::uint64_t owner)
    : direction_(mapping.direction),
      mode_(mapping.mode),
      duration_(mapping.duration),
      start_(to_pixels(context, mapping.start)),
      end_(to_pixels(context, mapping.end)),
      offset_(to_pixels(context, mapping.offset)),
      context_(std::move(context)),
      owner_(owner) {
    if (direction_ == SwipeDirection::FixedToFixed) {
        path_ = build_swipe_path(start_, end_, duration_);
    }
}

void SimpleSwipeMapper::clear_step_timer() {
    if (step_timer_) {
        context_.rt->clear_timer(*std::exchange(step_timer_, std::nullopt));
    }
}

void SimpleSwipeMapper::schedule_start() {
    clear_step_timer();
    step_timer_ = context_.rt->set_timeout(0, [weak = self_] { on_start(weak); });
}

void SimpleSwipeMapper::on_key_down(const rt::KeyEvent& event) {
    if (shut_down_ || active_ || !primary_button_gate(context_, event)) {
        return;
    }
    switch (direction_) {
        case SwipeDirection::FixedToFixed: break;
        case SwipeDirection::FixedToMouse: path_ = build_swipe_path(start_, pointer_pixels(context_), duration_); break;
        case SwipeDirection::MouseToFixed: path_ = build_swipe_path(pointer_pixels(context_), end_, duration_); break;
        case SwipeDirection::MouseOffset: {
            const context::PixelPoint from = pointer_pixels(context_);
            path_ = build_swipe_path(from, {from.x + offset_.x, from.y + offset_.y}, duration_);
            break;
        }
    }
    active_ = true;
    if (mode_ == SwipeMode::HoldThenSwipe) {
        if (!path_.empty()) {
            const context::PixelPoint at = context_.jitter(path_.front().x, path_.front().y);
            context_.finger_down(owner_, at.x, at.y);
        }
        return;
    }
    schedule_start();
}

void SimpleSwipeMapper::on_start(const std::weak_ptr<SimpleSwipeCell>& weak) {
    const std::shared_ptr<SimpleSwipeCell> cell = weak.lock();
    if (!cell) {
        return;
    }
    SimpleSwipeCell::Borrow mapper = cell->try_borrow();
    if (!mapper) {
        return;
    }
    mapper->step_timer_.reset();
    if (mapper->path_.empty()) {
        mapper->active_ = false;
        return;
    }
    if (mapper->mode_ != SwipeMode::HoldThenSwipe) {
        const PathPoint& first = mapper->path_.front();
        const context::PixelPoint at = mapper->context_.jitter(first.x, first.y);
        mapper->context_.finger_down(mapper->owner_, at.x, at.y);
    }
    mapper->step(1);
}

void SimpleSwipeMapper::on_step(const std::weak_ptr<SimpleSwipeCell>& weak, std::size_t index) {
    if (const std::shared_ptr<SimpleSwipeCell> cell = weak.lock()) {
        if (SimpleSwipeCell::Borrow mapper = cell->try_borrow()) {
            mapper->step(index);
        }
    }
}

void SimpleSwipeMapper::step(std::size_t index) {
    if (index < path_.size()) {
        const PathPoint& point = path_[index];
        const context::PixelPoint at{std::min(std::max(point.x, 0.0), context_.width - 1),
                                     std::min(std::max(point.y, 0.0), context_.height - 1)};
        context_.finger_move(owner_, at, false, context::no_slot);
        step_timer_ = context_.rt->set_timeout(point.delay, [weak = self_, index] { on_step(weak, index + 1); });
        return;
    }
    if (mode_ != SwipeMode::SwipeThenHold) {
        context_.finger_up(owner_, std::nullopt, false, context::no_slot);
    }
    active_ = false;
    step_timer_.reset();
}

void SimpleSwipeMapper::on_key_up(const rt::KeyEvent& event) {
    if (shut_down_ || !primary_button_gate(context_, event)) {
        return;
    }
    switch (mode_) {
        case SwipeMode::Instant: break;
        case SwipeMode::SwipeThenHold:
            // A walk still under way goes on moving nothing: the owner has no contact left.
            context_.finger_up(owner_, std::nullopt, false, context::no_slot);
            active_ = false;
            break;
        case SwipeMode::HoldThenSwipe: schedule_start(); break;
    }
}

void SimpleSwipeMapper::reset() {
    clear_step_timer();
    context_.finger_up(owner_, std::nullopt, false, context::no_slot);
    active_ = false;
}

void SimpleSwipeMapper::shutdown() {
    shut_down_ = true;
    reset();
    path_.clear();
}

}  // namespace vokta::runtime_engine::mappers
