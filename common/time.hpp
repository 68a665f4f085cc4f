#pragma once
// Wall-clock texts (RFC 3339 in UTC, calendar dates, unix milliseconds) and the monotonic
// arithmetic that engine timings use. Built on the C++20 calendar types alone.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vokta::common {

using SystemTime = std::chrono::system_clock::time_point;
using SteadyTime = std::chrono::steady_clock::time_point;

// How much of the second's fraction an RFC 3339 text carries; finer parts are cut off, never
// rounded, so a text never names an instant later than the one it describes.
enum class SecondFraction {
    none,    // "2026-12-15T19:24:04Z"
    millis,  // "2026-12-15T19:24:04.123Z"
    micros,  // "2026-12-15T19:24:04.123456Z"
    nanos,   // "2026-12-15T19:24:04.123456789Z"
};

namespace detail {
std::string format_rfc3339(std::chrono::sys_seconds whole, std::chrono::nanoseconds below_second,
                           SecondFraction fraction);
}  // namespace detail

// The instant in UTC as RFC 3339 text with a "Z" suffix. Its four-digit year names only the
// years 0000 to 9999: a later instant is written as the last one it can name (still never later
// than the instant), an earlier one as 0000-01-01T00:00:00Z. Any precision of system time is
// taken, so a clock that reaches past those years is written soundly too.
template <class Duration>
std::string format_rfc3339(std::chrono::sys_time<Duration> time, SecondFraction fraction = SecondFraction::millis) {
    const auto whole = std::chrono::floor<std::chrono::seconds>(time);
    return detail::format_rfc3339(whole, std::chrono::duration_cast<std::chrono::nanoseconds>(time - whole), fraction);
}

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction]" followed by "Z" or a "+hh:mm"/"-hh:mm" offset ("T" and
// "Z" in either case). Digits past nanoseconds are cut off. Refuses anything else, impossible
// dates, the leap second 60 (system_clock has none) and instants system_clock cannot hold.
std::optional<SystemTime> parse_rfc3339(std::string_view text);

// The UTC calendar date of the instant, "YYYY-MM-DD".
std::string utc_date(SystemTime time);

// Milliseconds since 1970-01-01T00:00:00Z, rounded towards the past.
std::int64_t unix_millis(SystemTime time);

// Whole milliseconds from `since` to `now`; 0 when `now` is before `since`.
std::uint64_t elapsed_ms(SteadyTime since, SteadyTime now);

// Milliseconds from `from` to `to` with their fraction; negative when `to` is earlier.
double ms_between(SteadyTime from, SteadyTime to);

}  // namespace vokta::common
