#pragma once
// Turning a span into the deadline of a wait without overflow: a span too long, infinite or NaN
// waits one bounded slice, after which the caller wakes and works the deadline out again.
#include <chrono>

namespace vokta::precise_wait {

// Long enough that re-checking costs nothing, short enough that a bad deadline is re-read soon.
inline constexpr std::chrono::seconds longest_wait_slice{60};

// now + span; a negative span gives now, one past the slice gives now + the slice (held at the
// clock's last instant).
std::chrono::steady_clock::time_point wait_deadline_after(std::chrono::steady_clock::time_point now,
                                                          std::chrono::nanoseconds span);

// The same for a span in (engine-time) milliseconds; NaN and infinities wait one slice.
std::chrono::steady_clock::time_point wait_deadline_after_ms(std::chrono::steady_clock::time_point now, double ms);

}  // namespace vokta::precise_wait
