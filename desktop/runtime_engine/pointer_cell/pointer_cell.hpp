#pragma once
// The process-wide cell holding the newest position of the engine's virtual pointer, in HID
// units. The engine thread publishes into it; the app cursor stream of the cursor link takes the
// pending position from it and parks on it while nothing moves. Publishing the same position
// again costs one lock.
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
    std::uint16_t x = 16384;
    std::uint16_t y = 16384;
    std::uint64_t updated_us = 0;  // microseconds since the process clock origin at the last change
    std::optional<std::chrono::steady_clock::time_point> first_update;
};

// Whether the reader waits on the wake event: idle = it sleeps until a deadline of its own,
// waiting = until the next change, woken = not parked or already signalled.
enum class WakeState : std::uint8_t { idle = 0, waiting = 1, woken = 2 };

// Everything under the cell's lock.
struct CellFields {
    PointerReading reading;
    // When a change arrived while none was pending; the reader takes it when it sends.
    std::optional<std::chrono::steady_clock::time_point> pending_since;
    // The reader generation that owns `wake`.
    std::uint64_t generation = 0;
    std::shared_ptr<platform::WakeEvent> wake;
    WakeState wake_state = WakeState::idle;
};

class PointerCell {
public:
    class Guard {
    public:
        explicit Guard(PointerCell& cell) : lock_(cell.mutex_), fields_(&cell.fields_) {}
        CellFields& operator*() const { return *fields_; }
        CellFields* operator->() const { return fields_; }

    private:
        std::unique_lock<std::mutex> lock_;
        CellFields* fields_;
    };

    explicit PointerCell(const platform::MonotonicClock& clock = platform::system_monotonic_clock());
    PointerCell(const platform::MonotonicClock& clock, std::chrono::steady_clock::time_point origin);

    // Stores (x, y) given in percent; a change stamps the cell, marks it pending and wakes a
    // waiting reader once.
    void publish(double x_percent, double y_percent);

    // The lock is a leaf: nothing else is taken while a guard lives.
    Guard lock() { return Guard(*this); }

    [[nodiscard]] PointerReading read() const;

    // For a reader about to wait: the current reading, and under the same lock the state is set
    // to waiting, so a change after this reading is sure to signal.
    PointerReading read_and_await();

    // The event a waiting reader sleeps on; none by default.
    void set_wake(std::shared_ptr<platform::WakeEvent> wake);
    [[nodiscard]] WakeState wake_state() const;

    [[nodiscard]] std::chrono::steady_clock::time_point origin() const { return origin_; }
    [[nodiscard]] const platform::MonotonicClock& clock() const { return *clock_; }

private:
    const platform::MonotonicClock* clock_;
    std::chrono::steady_clock::time_point origin_;
    mutable std::mutex mutex_;
    CellFields fields_;
};

// The cell of the process, made on first use.
const std::shared_ptr<PointerCell>& shared_pointer_cell();

// Publishes into the process's cell.
void publish_pointer(double x_percent, double y_percent);

}  // namespace vokta::runtime_engine::pointer_cell
