#pragma once
// How long the bridge data route waits after a failed attempt: a table by the number of failures
// before it, spread by a jitter that is fixed for a port and attempt, so a board that keeps
// failing is retried ever more rarely but never in lockstep with another.
#include <chrono>
#include <cstdint>
#include <string_view>

namespace vokta::esp32_route {

using Seconds = std::chrono::duration<double>;

// 0 s, 0.5 s, 1 s, 2 s, 5 s, 10 s, then 30 s.
Seconds backoff_base(std::uint32_t attempts_before);

// Between 0.80 and 1.20, from SipHash-1-3 (zero key) over the port, 0xFF and the attempt number
// (little-endian).
double jitter_factor(std::string_view port, std::uint32_t attempt);

// The wait after a failure with `attempts_before` failures counted before it.
Seconds retry_delay(std::string_view port, std::uint32_t attempts_before);

}  // namespace vokta::esp32_route
