#pragma once
// The worker's local queue: folds pending pointer motion and touch moves into fewer, newer
// reports, splits large mouse motion to fit the mouse report, and spaces touch moves by the
// transport's pace while everything else goes at once and lets a waiting move go early.
// Worker thread only.
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/base/rate_gate/rate_gate.hpp"
#include "desktop/usb/hid_session/worker_message.hpp"
#include "desktop/usb/hid_transport/hid_transport.hpp"

namespace vokta::hid_session {

namespace entry {
struct Report {
    MoveClass move_class = MoveClass::other;
    bool barrier = false;
    std::uint16_t kind = 0;
    std::uint64_t first_seq = 0;
    std::uint64_t last_seq = 0;
    std::uint32_t merged = 1;
    Instant enqueued_at;  // of the oldest message folded in
    std::vector<std::uint8_t> bytes;  // of the newest
};
struct Motion {
    std::uint8_t buttons = 0;
    bool barrier = false;
    std::uint32_t part = 0;
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::int64_t wheel = 0;
    std::int64_t pan = 0;
    std::uint64_t first_seq = 0;
    std::uint64_t last_seq = 0;
    std::uint32_t merged = 1;
    Instant enqueued_at;
};
struct End {};
}  // namespace entry

using Entry = std::variant<entry::Report, entry::Motion, entry::End>;

bool is_touch_move(const Entry& e);
// Both touch reports of the same length and the same contacts (11-byte: low four bits of byte 1
// and byte 10; 50-byte: the set of contacts down).
bool same_contacts(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
// Folds `newer` into `older` in place when the rules allow; false leaves both unchanged.
bool coalesce_into(Entry& older, const Entry& newer);

enum class GateVerdict : std::uint8_t { ungated, move, barrier_move };
std::string_view verdict_name(GateVerdict verdict);

struct SendStep {
    std::uint16_t kind = 0;
    std::vector<std::uint8_t> bytes;
    MoveClass move_class = MoveClass::other;
    std::uint64_t first_seq = 0;
    std::uint64_t last_seq = 0;
    std::uint32_t split_part = 0;
    std::uint32_t reports = 1;  // queued messages folded into this one
    Instant enqueued_at;
    GateVerdict verdict = GateVerdict::ungated;
};

namespace step {
struct Idle {};
struct WaitUntil {
    Instant at;
};
struct End {};
}  // namespace step
using Step = std::variant<step::Idle, step::WaitUntil, step::End, SendStep>;

struct SchedulerCounters {
    std::uint64_t moves_replaced = 0;
    std::uint64_t mouse_merged = 0;
    std::uint64_t stop_cancelled_moves = 0;
    std::uint64_t reset_cancelled_counts = 0;  // |dx| + |dy| of motion cleared by resets
    std::uint64_t reset_cancelled_frames = 0;  // six-byte reports discarded by resets
    std::uint64_t split_reports = 0;
    std::uint64_t gate_waits = 0;
};

struct StopTaken {
    bool taken = false;
    std::uint64_t cancelled_moves = 0;
};

class Scheduler {
public:
    StopTaken push(WorkerMessage message);
    // What the worker does next at `now` under `pace`.
    Step next(Instant now, const std::optional<hid_transport::MovePace>& pace);
    // Just before the send of a step taken with `verdict`, at send start `t0`.
    void note_send(Instant t0, GateVerdict verdict, const std::optional<hid_transport::MovePace>& pace);

    [[nodiscard]] std::size_t size() const { return queue_.size(); }
    [[nodiscard]] const std::deque<Entry>& entries() const { return queue_; }
    [[nodiscard]] const SchedulerCounters& counters() const { return counters_; }
    [[nodiscard]] const std::optional<rate_gate::RateGate>& gate() const { return gate_; }

private:
    void insert(Entry e);
    void push_motion(entry::Motion motion);
    void push_report(message::Report report);
    void reset_motion();
    bool barrier_behind_front() const;

    std::deque<Entry> queue_;
    std::optional<std::uint8_t> last_buttons_;
    bool stop_taken_ = false;
    std::optional<rate_gate::RateGate> gate_;
    SchedulerCounters counters_;
};

}  // namespace vokta::hid_session
