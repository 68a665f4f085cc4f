#pragma once
// The process-wide cell holding the newest position of the engine's virtual pointer, in HID
// units. The engine thread publishes into it; the cursor link reads only the latest value, and
// may ask to be woken when it changes. Publishing the same position again costs one lock.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/clock.hpp"
#include "platform/wake_event.hpp"

namespace vokta::runtime_engine::pointer_cell {

// A percent component of the phone surface in HID units: above 100 is 32767, otherwise
// round(max(v, 0) / 100 × 32767) with halves away from zero; NaN is 0.
std::uint16_t percent_to_hid(double percent);

struct PointerReading {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint64_t updated_us = 0;  // microseconds since the process clock origin at the last change
    std::optional<std::chrono::steady_clock::time_point> first_update;
};

// Whether the reader waits on the wake event: set to waiting by the reader, to woken by a change.
enum class WakeState : std::uint8_t { idle = 0, waiting = 1, woken = 2 };

class PointerCell {
public:
    explicit PointerCell(const platform::MonotonicClock& clock = platform::system_monotonic_clock());
    PointerCell(const platform::MonotonicClock& clock, std::chrono::steady_clock::time_point origin);

    // Stores (x, y) given in percent; a change stamps the cell and wakes a waiting reader once.
    void publish(double x_percent, double y_percent);

    [[nodiscard]] PointerReading read() const;

    // For a reader about to wait: the current reading, and under the same lock the state is set
    // to waiting, so a change after this reading is sure to signal.
    PointerReading read_and_await();

    // The event a waiting reader sleeps on; none by default.
    void set_wake(std::shared_ptr<platform::WakeEvent> wake);
    [[nodiscard]] WakeState wake_state() const;

private:
    const platform::MonotonicClock* clock_;
    std::chrono::steady_clock::time_point origin_;
    mutable std::mutex mutex_;  // a leaf: nothing else is locked while it is held
    PointerReading reading_;
    std::shared_ptr<platform::WakeEvent> wake_;
    WakeState wake_state_ = WakeState::idle;
};

// The cell of the process, made on first use.
const std::shared_ptr<PointerCell>& shared_pointer_cell();

// Publishes into the process's cell.
void publish_pointer(double x_percent, double y_percent);

}  // namespace vokta::runtime_engine::pointer_cell
