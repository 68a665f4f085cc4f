#pragma once
// What the writer tells the diagnostics recorder about batches that carried traced writes (the
// HID transport's touch reports and the cursor frames it follows): which writes, when the batch
// was issued and completed, and whether it went out.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vokta::serial_link {

// The HID transport's own context of one report, carried through the writer unchanged.
using TraceContext = std::array<std::uint8_t, 24>;

struct TracedWrite {
    TraceContext context{};
    std::chrono::steady_clock::time_point enqueued_at{};
};

struct CursorWriteRecord {
    std::vector<TracedWrite> traces;
    std::chrono::steady_clock::time_point issued_at{};
    std::optional<std::chrono::steady_clock::time_point> completed_at;  // present when it succeeded
    std::size_t requests = 0;
    std::size_t bytes = 0;
    bool success = false;
};

// The diagnostics recorder's side; records are handed to it only while it records.
class CursorWriteSink {
public:
    virtual ~CursorWriteSink() = default;
    [[nodiscard]] virtual bool recording() const = 0;
    virtual void record(CursorWriteRecord record) = 0;
};

}  // namespace vokta::serial_link
