#pragma once
// The four kinds of traffic the serial writer keeps apart, each with its own queue.
#include <cstddef>
#include <cstdint>

namespace vokta::serial_link {

enum class WriteClass : std::uint8_t { hid = 0, reliable = 1, cursor = 2, control = 3 };

inline constexpr std::size_t write_class_count = 4;

}  // namespace vokta::serial_link
