#include "desktop/runtime_engine/pointer_cell/pointer_cell.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/numeric.hpp"
#include "desktop/runtime_engine/pointer_cell/process_clock.hpp"

namespace vokta::runtime_engine::pointer_cell {

std::uint16_t percent_to_hid(double percent) {
    if (percent > 100.0) {
        return 32767;
    }
    const double clamped = std::max(percent, 0.0);
    return common::saturating_cast<std::uint16_t>(std::round(clamped / 100.0 * 32767.0));
}

PointerCell::PointerCell(const platform::MonotonicClock& clock) : PointerCell(clock, process_clock_origin()) {}

PointerCell::PointerCell(const platform::MonotonicClock& clock, std::chrono::steady_clock::time_point origin)
    : clock_(&clock), origin_(origin) {}

void PointerCell::publish(double x_percent, double y_percent) {
    const std::uint16_t x = percent_to_hid(x_percent);
    const std::uint16_t y = percent_to_hid(y_percent);
    const std::scoped_lock lock(mutex_);
    PointerReading& reading = fields_.reading;
    if (reading.x == x && reading.y == y) {
        return;
    }
    const auto now = clock_->now();
    reading.x = x;
    reading.y = y;
    reading.updated_us = micros_since(origin_, now);
    if (!reading.first_update) {
        reading.first_update = now;
    }
    if (!fields_.pending_since) {
        fields_.pending_since = now;
    }
    if (fields_.wake_state == WakeState::waiting) {
        fields_.wake_state = WakeState::woken;
        if (fields_.wake) {
            (void)fields_.wake->signal();
        }
    }
}

PointerReading PointerCell::read() const {
    const std::scoped_lock lock(mutex_);
    return fields_.reading;
}

PointerReading PointerCell::read_and_await() {
    const std::scoped_lock lock(mutex_);
    fields_.wake_state = WakeState::waiting;
    return fields_.reading;
}

void PointerCell::set_wake(std::shared_ptr<platform::WakeEvent> wake) {
    const std::scoped_lock lock(mutex_);
    fields_.wake = std::move(wake);
}

WakeState PointerCell::wake_state() const {
    const std::scoped_lock lock(mutex_);
    return fields_.wake_state;
}

const std::shared_ptr<PointerCell>& shared_pointer_cell() {
    static const auto cell = std::make_shared<PointerCell>();
    return cell;
}

void publish_pointer(double x_percent, double y_percent) { shared_pointer_cell()->publish(x_percent, y_percent); }

}  // namespace vokta::runtime_engine::pointer_cell
