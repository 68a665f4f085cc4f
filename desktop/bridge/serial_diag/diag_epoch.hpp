#pragma once
// The process-wide diagnostics epoch: it moves on when a diagnostics session starts, and
// everything that keeps figures "since the session began" (the serial writer's cumulative
// statistics) starts them afresh when it sees the epoch change.
#include <cstdint>

namespace vokta::serial_diag {

[[nodiscard]] std::uint64_t diagnostics_epoch();
// Moves the epoch on; returns its new value.
std::uint64_t bump_diagnostics_epoch();

}  // namespace vokta::serial_diag
