#pragma once
// The 6-byte absolute pointer report of passthrough mouse input.
#include <cstdint>

#include "hid/hid_report.hpp"

namespace vokta::runtime_engine::passthrough {

// Positions in percent of the phone surface, clamped to its edges; `wheel` is the signed step.
vokta::hid::AbsolutePointerReport pack_pointer_report(std::uint8_t buttons, double x_percent, double y_percent,
                                                      std::int8_t wheel);

}  // namespace vokta::runtime_engine::passthrough
