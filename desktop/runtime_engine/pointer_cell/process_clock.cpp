#include "desktop/runtime_engine/pointer_cell/process_clock.hpp"

#include "platform/clock.hpp"

namespace vokta::runtime_engine::pointer_cell {

std::chrono::steady_clock::time_point process_clock_origin() {
    static const auto origin = platform::system_monotonic_clock().now();
    return origin;
}

std::uint64_t micros_since(std::chrono::steady_clock::time_point origin, std::chrono::steady_clock::time_point now) {
    if (now <= origin) {
        return 0;
    }
    // steady_clock counts in signed nanoseconds, so the span's microseconds always fit.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now - origin).count());
}

}  // namespace vokta::runtime_engine::pointer_cell
