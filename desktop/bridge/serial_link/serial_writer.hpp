#pragma once
// The one writer of a bridge link: every byte the desktop sends to the bridge (HID reports,
// app-link frames, cursor frames, text commands) goes through its four class queues. Its thread
// takes requests in a fixed priority order, packs them into writes of at most 256 bytes and keeps
// up to three writes in flight, so touch reports and cursor frames see low, bounded latency on a
// 921600-baud line: small batches, a short pipeline, a latest-wins cursor class, and a 16 ms
// deadline that keeps cursor frames from starving behind HID traffic.
//
// The port interface is blocking, so a started write waits in the writer's pipeline and is
// handed to the port in order once the writes before it completed; a write the port took none of
// is retried up to eight times before it fails.
//
// Every batch is measured (writer_stats.hpp); about once a second, after a batch, the writer
// closes a statistics window, logs it and keeps it beside the cumulative figures for the
// diagnostics.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "desktop/bridge/serial_link/cursor_write_record.hpp"
#include "desktop/bridge/serial_link/link_state.hpp"
#include "desktop/bridge/serial_link/write_class.hpp"
#include "desktop/bridge/serial_link/writer_stats.hpp"
#include "platform/clock.hpp"
#include "platform/serial_port.hpp"

namespace vokta::serial_link {

// Queue limits by class; a full cursor queue drops or folds instead of making the producer wait.
inline constexpr std::array<std::size_t, write_class_count> write_queue_limits{1024, 256, 8, 64};
constexpr std::size_t queue_limit(WriteClass write_class) {
    return write_queue_limits[static_cast<std::size_t>(write_class)];
}
inline constexpr std::size_t max_writes_in_flight = 3;
inline constexpr std::size_t write_byte_budget = 256;
inline constexpr std::uint32_t max_zero_write_retries = 8;
inline constexpr std::chrono::milliseconds cursor_deadline{16};
inline constexpr std::chrono::seconds push_wait_limit{1};
// How long one port write may wait for room before it counts as a zero-byte completion.
inline constexpr std::chrono::milliseconds port_write_timeout{20};

enum class WriteErrorKind : std::uint8_t { not_connected, timed_out, write_zero, invalid_input, os };

// Callers decide by kind; `os_code` is the system's error code for kind `os`.
struct WriteError {
    WriteErrorKind kind = WriteErrorKind::os;
    int os_code = 0;
    std::string message;
    friend bool operator==(const WriteError&, const WriteError&) = default;
};

using WriteResult = std::expected<void, WriteError>;

// What an error says about the link, for callers that sort errors into "the link is gone" and
// the rest: the first five are a port or peer that went away.
enum class WriteErrorSort : std::uint8_t {
    not_found,
    connection_reset,
    connection_aborted,
    not_connected,
    broken_pipe,
    timed_out,
    other,
};

WriteErrorSort sort_of(const WriteError& error);

inline constexpr std::string_view writer_stopped_text = "serial writer stopped";
inline constexpr std::string_view queue_full_text = "serial write queue full";
inline constexpr std::string_view writer_exited_text = "serial writer exited";
inline constexpr std::string_view link_suspended_text = "serial link suspended";
inline constexpr std::string_view zero_write_text = "overlapped serial write completed with zero bytes";
inline constexpr std::string_view inactive_ios_session_text = "iOS queued write belongs to an inactive session";

// The session an iOS report was made for. The phone must not get a report of a bridge session
// that has ended, nor any but a lift-everything report once an earlier iOS write of the HID
// session was lost (`failed`, set by the sender that gave up waiting).
struct IosGuard {
    std::shared_ptr<SerialLinkState> state;
    std::shared_ptr<std::atomic<bool>> failed;
    std::uint64_t session_epoch = 0;
    bool release_all = false;
};

// Passes while the link is open and the bridge still reports that session, with the phone's HID
// side connected and the iOS profile; else not_connected inactive_ios_session_text. Takes the
// link's peer lock.
WriteResult check_ios_session(const IosGuard& guard);

struct WriteRequest {
    // Microseconds on the cursor stream's clock at which the carried sample was taken (cursor
    // frames only).
    std::optional<std::uint64_t> sample_stamp;
    // The HID transport's context of the report, handed to the diagnostics recorder with the
    // batch that wrote it.
    std::optional<TraceContext> trace;
    // Receives the write's result; without one the request is fire-and-forget.
    std::optional<std::promise<WriteResult>> completion;
    std::vector<std::uint8_t> bytes;
    // iOS reports only: checked when taken, before the write and before each retry; such a
    // request is always written alone.
    std::optional<IosGuard> ios;
    // Flush the port after the batch that carries this request.
    bool flush = false;
    // Cursor class only: replaces the newest queued request when that one is latest-wins too.
    bool latest_wins = false;
    WriteClass write_class = WriteClass::hid;
};

// The port the writer writes to. Empty while the link has released its port; the writer then
// fails its batches with "serial link suspended" and keeps running.
class PortSlot {
public:
    explicit PortSlot(std::shared_ptr<platform::SerialPort> port = nullptr) : port_(std::move(port)) {}
    [[nodiscard]] std::shared_ptr<platform::SerialPort> get() const;
    void put(std::shared_ptr<platform::SerialPort> port);
    std::shared_ptr<platform::SerialPort> take();
    // Ends the read and write in progress on the port, if one is held.
    void cancel() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<platform::SerialPort> port_;
};

// What the pipeline holds right now: writes started and not yet completed, and their bytes.
struct PipelineLoad {
    std::size_t writes = 0;
    std::size_t bytes = 0;
};

struct StoredWindowSnapshot {
    WriterWindowSnapshot snapshot;
    std::chrono::steady_clock::time_point stored_at;
};

class SerialWriter {
public:
    // Starts the thread "vokta-serial-writer"; `clock` times queue waits, the cursor deadline and
    // the statistics and must outlive the writer. Batches with traced requests are told to
    // `cursor_writes` while it records. `port_name` names the link in the window log.
    // `cursor_clock_us` reads the clock cursor frames are stamped on: a stamped frame written
    // adds its age to the cursor host-time histogram (empty: no host times).
    SerialWriter(std::shared_ptr<PortSlot> port, const platform::MonotonicClock& clock,
                 std::shared_ptr<CursorWriteSink> cursor_writes = nullptr, std::string port_name = {},
                 std::function<std::uint64_t()> cursor_clock_us = {});
    ~SerialWriter();
    SerialWriter(const SerialWriter&) = delete;
    SerialWriter& operator=(const SerialWriter&) = delete;

    // Queues a request. A full hid, reliable or control queue makes the caller wait for room up
    // to 1 s ("serial write queue full"); a stopped writer refuses ("serial writer stopped").
    // A refused request's completion is dropped without a result.
    WriteResult push(WriteRequest request);

    // Queues the bytes and waits without a time limit for the writer's result.
    WriteResult enqueue_write(WriteClass write_class, std::vector<std::uint8_t> bytes, bool flush = false);

    // Fire-and-forget: queues the bytes unless an earlier fire-and-forget write failed, in which
    // case the bytes are discarded and that failure is returned, once.
    WriteResult enqueue_nowait(WriteClass write_class, std::vector<std::uint8_t> bytes,
                               std::optional<TraceContext> trace = std::nullopt);
    // The same for a request made by the caller (a cursor frame with its stamp); its completion,
    // if it has one, is dropped with the request when the stored failure is returned instead.
    WriteResult push_nowait(WriteRequest request);

    // Stops the thread and joins it: queued requests fail with "serial writer stopped", writes in
    // flight end with an error. Later pushes fail. Safe to call more than once.
    void stop();

    [[nodiscard]] bool stopped() const;
    // Cursor requests taken first because they had waited 16 ms (the census counts the rest
    // process-wide).
    [[nodiscard]] std::uint64_t deadline_hits() const;
    [[nodiscard]] PipelineLoad pipeline() const;
    // Requests of the class waiting in its queue now.
    [[nodiscard]] std::size_t queued(WriteClass write_class) const;

    // The statistics of the last closed window with the time it closed, and the cumulative
    // figures as they were then; none before the first window closed.
    [[nodiscard]] std::optional<StoredWindowSnapshot> last_window() const;
    [[nodiscard]] std::optional<WriterWindowSnapshot> cumulative() const;

private:
    struct QueuedRequest {
        WriteRequest request;
        std::chrono::steady_clock::time_point enqueued_at;
    };
    struct Entry {
        std::chrono::steady_clock::time_point enqueued_at;
        WriteClass write_class;
        std::optional<std::uint64_t> sample_stamp;
    };
    struct Batch {
        std::vector<std::uint8_t> bytes;
        std::vector<std::promise<WriteResult>> completions;
        std::vector<Entry> entries;
        std::vector<TracedWrite> traces;
        std::optional<IosGuard> ios;
        std::size_t fire_and_forget = 0;
        bool flush = false;
        [[nodiscard]] bool empty() const { return entries.empty(); }
    };
    struct InflightWrite {
        Batch batch;
        std::shared_ptr<platform::SerialPort> port;
        std::chrono::steady_clock::time_point issued_at;
        std::uint32_t zero_retries = 0;
        GapClass gap = GapClass::cold;
    };
    enum class Pick : std::uint8_t { none, hid, reliable, cursor, control };

    void run();
    // The next class to take from, under the queue lock; updates the fairness counter.
    Pick pick_locked(std::chrono::steady_clock::time_point now);
    Batch take_batch_locked(std::chrono::steady_clock::time_point now, std::size_t budget);
    // Writes the oldest in-flight write once; false when the writer must stop.
    bool complete_oldest(std::deque<InflightWrite>& inflight, std::size_t& inflight_bytes);
    void complete_batch(Batch& batch, const WriteResult& result, std::chrono::steady_clock::time_point issued_at,
                        GapClass gap);
    // The statistics of a batch just taken: the diagnostics epoch, deadline hits, queue waits.
    void note_taken(const Batch& batch, std::chrono::steady_clock::time_point taken_at);
    [[nodiscard]] GapClass gap_before(std::chrono::steady_clock::time_point issued_at) const;
    void roll_window(std::chrono::steady_clock::time_point now);
    void stop_after_error();
    void fail_queued_locked();
    [[nodiscard]] bool queues_empty_locked() const;
    void publish_load(const std::deque<InflightWrite>& inflight, std::size_t bytes);

    std::shared_ptr<PortSlot> port_;
    const platform::MonotonicClock& clock_;
    std::shared_ptr<CursorWriteSink> cursor_writes_;
    const std::function<std::uint64_t()> cursor_clock_us_;
    const std::string port_name_;

    // The writer thread's own: allocated here once, so recording never allocates.
    const std::unique_ptr<WriterStats> stats_;
    std::optional<std::chrono::steady_clock::time_point> last_completion_;
    std::uint64_t deadline_hits_counted_ = 0;

    // Lock order: `queue_mutex_`, `stored_error_mutex_`, `last_window_mutex_` and
    // `cumulative_mutex_` are never held together; a link's peer lock may be taken under
    // `queue_mutex_` (the iOS check), never the other way round.
    std::mutex stored_error_mutex_;
    std::optional<WriteError> stored_error_;

    mutable std::mutex queue_mutex_;
    std::array<std::deque<QueuedRequest>, write_class_count> queues_;
    bool stopped_ = false;
    std::uint8_t fairness_ = 0;

    mutable std::mutex last_window_mutex_;
    std::optional<StoredWindowSnapshot> last_window_;
    mutable std::mutex cumulative_mutex_;
    std::optional<WriterWindowSnapshot> cumulative_;

    std::atomic<std::uint32_t> work_signal_{0};
    std::atomic<std::uint32_t> space_signal_{0};
    std::atomic<bool> cancel_inflight_{false};

    std::atomic<std::uint64_t> deadline_hits_{0};
    std::atomic<std::size_t> load_writes_{0};
    std::atomic<std::size_t> load_bytes_{0};

    std::mutex thread_mutex_;
    std::thread thread_;
};

}  // namespace vokta::serial_link
