#pragma once
// The line of each trace record: one compact JSON object, keys in byte order, times in
// milliseconds from the session's start with three decimals.
#include <cstdint>

#include "common/json/value.hpp"
#include "desktop/diagnostics/io_trace/io_trace_record.hpp"
#include "platform/clock.hpp"

namespace vokta::io_trace {

// Milliseconds from `start` to `at`, rounded to microseconds; negative before the start.
double time_value(Instant at, Instant start);
// Milliseconds from `from` to `to`; 0 when `to` is earlier.
double duration_ms(Instant from, Instant to);
// A 0..32767 surface coordinate as percent with four decimals.
double percent(std::uint32_t coordinate);

void hid_fields(json::Value& line, Instant start, const HidEnqueueOutcome& outcome);
// Inserts each key of an object value, replacing keys the line has; anything else adds nothing.
void merge_fields(json::Value& line, const json::Value& value);
json::Value attempt_rows(const std::vector<HidSendAttempt>& attempts, Instant start);
json::Value part_rows(const std::vector<SerialWriteRow>& rows, Instant start);

// The wall clock is read only for the "tsMs" of profile lines.
json::Value write_record(const IoTraceRecord& record, Instant start, const platform::WallClock& wall);

// Whole milliseconds since 1970, 0 before it.
std::uint64_t wall_ms(const platform::WallClock& wall);

}  // namespace vokta::io_trace
