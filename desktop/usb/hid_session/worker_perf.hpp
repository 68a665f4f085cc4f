#pragma once
// The HID worker's performance record: what it sent, how long reports waited and took, how its
// touch moves were paced and folded and how deep its mailbox got, turned at most once a second
// into one line of the runtime perf log. Owned by the worker thread; only the mailbox counters
// are shared, and those are taken with atomic exchanges.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/usb/hid_session/queue_counters.hpp"
#include "desktop/usb/hid_session/scheduler.hpp"
#include "desktop/usb/hid_session/worker_message.hpp"
#include "desktop/usb/hid_transport/hid_transport.hpp"

namespace vokta::hid_session {

// Microsecond totals that cannot overflow however long a session runs.
__extension__ typedef unsigned __int128 Micros128;

struct TimingStat {
    Micros128 total = 0;  // microseconds
    Micros128 max = 0;
    std::uint64_t count = 0;

    void add(std::chrono::microseconds span);
};

// The per-kind statistics and counters: keyboard, mouse, touch, then touch by phase.
enum class PerfKind : std::uint8_t { keyboard, mouse, touch, touch_down, touch_move, touch_up, touch_other };
inline constexpr std::size_t kPerfKinds = 7;

// One report as the worker passed it to the transport, successfully or not.
struct PerfSend {
    std::uint16_t kind = 0;
    MoveClass move_class = MoveClass::other;
    GateVerdict verdict = GateVerdict::ungated;
    Instant enqueued_at;
    Instant send_start;  // taken for sending, after any gate wait
    Instant send_end;    // the end of its last attempt
    std::uint32_t attempts = 1;
};

struct WorkerPerfRecord {
    std::optional<Instant> last_normal_move_at;
    std::optional<Instant> last_flush_at;
    std::optional<hid_transport::MovePace> move_pacing;

    TimingStat queue_wait;
    TimingStat send;
    std::array<TimingStat, kPerfKinds> queue_wait_by{};
    std::array<TimingStat, kPerfKinds> send_by{};
    TimingStat move_spacing;

    std::uint64_t reports = 0;
    std::array<std::uint64_t, kPerfKinds> reports_by{};
    std::uint64_t stream_drops = 0;
    std::uint64_t drop_depth_count = 0;
    std::uint64_t drop_depth_total = 0;
    std::uint64_t drop_depth_max = 0;
    std::array<std::uint64_t, 3> queue_wait_over{};  // at least 1, 3 and 5 ms
    std::array<std::uint64_t, 3> send_over{};
    std::uint64_t normal_moves = 0;
    std::uint64_t barrier_moves = 0;
    std::uint64_t gate_waits = 0;
    std::uint64_t replaced_moves = 0;
    std::uint64_t mouse_merged = 0;
    std::uint64_t cancelled_moves = 0;
    std::uint64_t split_reports = 0;
    std::uint64_t reset_cancelled_counts = 0;
    std::uint64_t reset_cancelled_frames = 0;
    std::uint64_t retry_attempts = 0;
    std::uint64_t degraded_waits = 0;  // a running total, never reset

    // Everything the flush starts afresh, which is all but the running totals and the instants.
    void reset_interval();
};

// Adds one report's counts, waits and send time, and its move spacing.
void note_report(WorkerPerfRecord& record, const PerfSend& report);

// Moves the scheduler's running counters into the record: what grew since `seen`, which then
// becomes the current values.
void take_scheduler_counters(WorkerPerfRecord& record, const SchedulerCounters& now, SchedulerCounters& seen);

// What the mailbox looked like at a flush.
struct MailboxReading {
    std::uint64_t depth = 0;
    std::uint64_t peak = 0;
};

// The line of one interval: {"kind","metrics","ts"} with the 49 metrics, keys in byte order.
std::string perf_line(const WorkerPerfRecord& record, const MailboxReading& mailbox, std::uint64_t trace_dropped,
                      std::string_view ts);

struct PerfOutput {
    // Appends one line to the runtime perf log: the file's path, or the failure's text.
    std::function<std::expected<std::string, std::string>(std::string_view line)> append;
    std::function<std::string()> timestamp;         // the line's "ts"
    std::function<std::uint64_t()> trace_dropped;   // empty: no session recorder, 0
};

// The flush step: writes a line when something happened since the last one and a whole second
// has passed since it (or at once when forced, or for the session's first), takes the mailbox
// counters and starts the interval afresh. True when a line was built.
bool flush_perf(WorkerPerfRecord& record, HidQueueCounters& counters, Instant now, bool force,
                const PerfOutput& output);

}  // namespace vokta::hid_session
