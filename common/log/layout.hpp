#pragma once
// The text of one log line:
//   2026-12-15T19:24:04.123456Z  INFO vokta_lib: boot: api client ready elapsed_ms=12
#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "common/log/field.hpp"
#include "common/log/level.hpp"

namespace vokta::log {

// RFC 3339 in UTC with microseconds, e.g. "2026-12-15T19:24:04.123456Z".
std::string format_timestamp(std::chrono::system_clock::time_point time);

// The whole line, ending in '\n'. Line breaks and other control characters in the target or
// message are escaped so that one event stays one line.
std::string format_line(std::chrono::system_clock::time_point time, Level level, std::string_view target,
                        std::string_view message, std::span<const Field> fields);

// The event as one JSON object and a '\n': "timestamp", "level", "fields" (the message first,
// then the event's fields; numbers and booleans stay JSON numbers and booleans) and "target".
std::string format_json_line(std::chrono::system_clock::time_point time, Level level, std::string_view target,
                             std::string_view message, std::span<const Field> fields);

// Where the level word sits in a line from format_line (it follows the fixed-width timestamp
// and is right-aligned to five columns); the console colours exactly this range.
struct TextRange {
    std::size_t begin;
    std::size_t end;
};
TextRange level_range(Level level) noexcept;

}  // namespace vokta::log
