#pragma once
// Whole microseconds between two monotonic readings around one transfer.
#include <chrono>

#include "pal/usb_event.hpp"

namespace vokta_pal {

inline ElapsedMicros elapsed_micros_between(std::chrono::steady_clock::time_point from,
                                            std::chrono::steady_clock::time_point to) noexcept {
    if (to <= from) return 0;
    return static_cast<ElapsedMicros>(std::chrono::duration_cast<std::chrono::microseconds>(to - from).count());
}

}  // namespace vokta_pal
