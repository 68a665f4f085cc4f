#pragma once
// The two OS waits the event/timer waiter is built from; each backend supplies them.
// Failures carry the texts "WAIT_FAILED: <error text>" and "unexpected wait result 0x<hex>".
#include <cstdint>
#include <optional>

#include "platform/error.hpp"
#include "platform/precise_timer.hpp"
#include "platform/wake_event.hpp"

namespace vokta::platform {

enum class NativeWaitResult : std::uint8_t { Event, Timer, TimedOut };

// Waits for the event for up to `timeout_ms` milliseconds (without end when nullopt); a set
// event is consumed (Event).
Result<NativeWaitResult> wait_for_event(const WakeEvent& event, std::optional<std::uint32_t> timeout_ms);

// Waits without time-out until the event is set (Event, consumed; reported first when both are)
// or the timer fires (Timer, consumed).
Result<NativeWaitResult> wait_for_event_or_timer(const WakeEvent& event, const PreciseTimer& timer);

}  // namespace vokta::platform
