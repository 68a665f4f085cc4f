#include "desktop/bridge/serial_link/serial_writer.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "desktop/bridge/serial_diag/cursor_census.hpp"
#include "desktop/bridge/serial_diag/cursor_path.hpp"
#include "desktop/bridge/serial_diag/diag_epoch.hpp"
#include "desktop/bridge/serial_link/writer_window_log.hpp"
#include "platform/atomic_wait.hpp"
#include "platform/thread_name.hpp"

namespace vokta::serial_link {

namespace {

constexpr std::size_t class_index(WriteClass write_class) { return static_cast<std::size_t>(write_class); }

WriteError writer_error(WriteErrorKind kind, std::string_view message) {
    return WriteError{.kind = kind, .os_code = 0, .message = std::string(message)};
}

WriteError from_os_error(const platform::Error& error) {
    return WriteError{.kind = WriteErrorKind::os, .os_code = error.code, .message = error.text};
}

void bump_and_wake_one(std::atomic<std::uint32_t>& word) {
    word.fetch_add(1, std::memory_order_acq_rel);
    platform::wake_one(word);
}

void bump_and_wake_all(std::atomic<std::uint32_t>& word) {
    word.fetch_add(1, std::memory_order_acq_rel);
    platform::wake_all(word);
}

void report(std::optional<std::promise<WriteResult>>& completion, const WriteResult& result) {
    if (completion) {
        completion->set_value(result);
        completion.reset();
    }
}

// A batch that failed because the port took nothing is a stall, not a write error.
bool failed_writing(const WriteResult& result) {
    return !result && !(result.error().kind == WriteErrorKind::timed_out && result.error().message == zero_write_text);
}

// A producer waiting for room looks at the clock at least this often, so an injected clock
// that runs ahead of the system's is noticed.
constexpr std::chrono::milliseconds push_wait_slice{100};

}  // namespace

WriteErrorSort sort_of(const WriteError& error) {
    switch (error.kind) {
        case WriteErrorKind::not_connected: return WriteErrorSort::not_connected;
        case WriteErrorKind::timed_out: return WriteErrorSort::timed_out;
        case WriteErrorKind::write_zero:
        case WriteErrorKind::invalid_input: return WriteErrorSort::other;
        case WriteErrorKind::os: break;
    }
    // The port's errors carry the system's error numbers.
    switch (static_cast<std::errc>(error.os_code)) {
        case std::errc::no_such_file_or_directory:
        case std::errc::no_such_device: return WriteErrorSort::not_found;
        case std::errc::connection_reset: return WriteErrorSort::connection_reset;
        case std::errc::connection_aborted: return WriteErrorSort::connection_aborted;
        case std::errc::not_connected: return WriteErrorSort::not_connected;
        case std::errc::broken_pipe: return WriteErrorSort::broken_pipe;
        case std::errc::timed_out: return WriteErrorSort::timed_out;
        default: return WriteErrorSort::other;
    }
}

WriteResult check_ios_session(const IosGuard& guard) {
    const auto& state = *guard.state;
    const std::scoped_lock lock(state.peer_mutex);
    const bool active = state.open.load(std::memory_order_acquire) && state.peer.session_epoch == guard.session_epoch &&
                        state.peer.hid_connected == HidConnected::yes && state.peer.ios_profile == IosProfile::ios &&
                        (guard.release_all || !guard.failed->load(std::memory_order_acquire));
    if (!active) {
        return std::unexpected(writer_error(WriteErrorKind::not_connected, inactive_ios_session_text));
    }
    return {};
}

std::shared_ptr<platform::SerialPort> PortSlot::get() const {
    const std::scoped_lock lock(mutex_);
    return port_;
}

void PortSlot::put(std::shared_ptr<platform::SerialPort> port) {
    const std::scoped_lock lock(mutex_);
    port_ = std::move(port);
}

std::shared_ptr<platform::SerialPort> PortSlot::take() {
    const std::scoped_lock lock(mutex_);
    return std::exchange(port_, nullptr);
}

void PortSlot::cancel() const {
    const std::scoped_lock lock(mutex_);
    if (port_) {
        port_->cancel();
    }
}

SerialWriter::SerialWriter(std::shared_ptr<PortSlot> port, const platform::MonotonicClock& clock,
                           std::shared_ptr<CursorWriteSink> cursor_writes, std::string port_name,
                           std::function<std::uint64_t()> cursor_clock_us)
    : port_(std::move(port)),
      clock_(clock),
      cursor_writes_(std::move(cursor_writes)),
      cursor_clock_us_(std::move(cursor_clock_us)),
      port_name_(std::move(port_name)),
      stats_(std::make_unique<WriterStats>()) {
    stats_->epoch_seen = serial_diag::diagnostics_epoch();
    thread_ = std::thread([this] { run(); });
}

SerialWriter::~SerialWriter() { stop(); }

WriteResult SerialWriter::push(WriteRequest request) {
    const auto deadline = clock_.now() + push_wait_limit;
    const auto index = class_index(request.write_class);
    std::unique_lock lock(queue_mutex_);
    for (;;) {
        if (stopped_) {
            return std::unexpected(writer_error(WriteErrorKind::not_connected, writer_stopped_text));
        }
        auto& queue = queues_[index];
        if (request.write_class == WriteClass::cursor) {
            std::optional<WriteRequest> written;
            if (request.latest_wins && !queue.empty() && queue.back().request.latest_wins) {
                // The replacement keeps the replaced one's place and age, so folding never
                // postpones the cursor deadline.
                written = std::exchange(queue.back().request, std::move(request));
                serial_diag::cursor_census().folded_writer.fetch_add(1, std::memory_order_relaxed);
            } else if (queue.size() >= write_queue_limits[index]) {
                written = std::move(request);
                serial_diag::cursor_census().overflow_writer.fetch_add(1, std::memory_order_relaxed);
            } else {
                queue.push_back(QueuedRequest{std::move(request), clock_.now()});
            }
            lock.unlock();
            if (written) {
                report(written->completion, {});
            }
            bump_and_wake_one(work_signal_);
            return {};
        }
        if (queue.size() < write_queue_limits[index]) {
            queue.push_back(QueuedRequest{std::move(request), clock_.now()});
            lock.unlock();
            bump_and_wake_one(work_signal_);
            return {};
        }
        const auto now = clock_.now();
        if (now >= deadline) {
            return std::unexpected(writer_error(WriteErrorKind::timed_out, queue_full_text));
        }
        const auto seen = space_signal_.load(std::memory_order_acquire);
        lock.unlock();
        platform::wait_on_word(space_signal_, seen,
                               std::min<std::chrono::nanoseconds>(deadline - now, push_wait_slice));
        lock.lock();
    }
}

WriteResult SerialWriter::enqueue_write(WriteClass write_class, std::vector<std::uint8_t> bytes, bool flush) {
    std::promise<WriteResult> completion;
    auto result = completion.get_future();
    WriteRequest request;
    request.completion = std::move(completion);
    request.bytes = std::move(bytes);
    request.flush = flush;
    request.write_class = write_class;
    if (auto pushed = push(std::move(request)); !pushed) {
        return pushed;
    }
    try {
        return result.get();
    } catch (const std::future_error&) {
        return std::unexpected(writer_error(WriteErrorKind::not_connected, writer_exited_text));
    }
}

WriteResult SerialWriter::enqueue_nowait(WriteClass write_class, std::vector<std::uint8_t> bytes,
                                         std::optional<TraceContext> trace) {
    WriteRequest request;
    request.trace = trace;
    request.bytes = std::move(bytes);
    request.write_class = write_class;
    return push_nowait(std::move(request));
}

WriteResult SerialWriter::push_nowait(WriteRequest request) {
    {
        const std::scoped_lock lock(stored_error_mutex_);
        if (stored_error_) {
            auto error = std::move(*stored_error_);
            stored_error_.reset();
            return std::unexpected(std::move(error));
        }
    }
    return push(std::move(request));
}

void SerialWriter::stop() {
    const std::scoped_lock thread_lock(thread_mutex_);
    {
        const std::scoped_lock lock(queue_mutex_);
        stopped_ = true;
    }
    bump_and_wake_all(work_signal_);
    bump_and_wake_all(space_signal_);
    port_->cancel();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool SerialWriter::stopped() const {
    const std::scoped_lock lock(queue_mutex_);
    return stopped_;
}

std::uint64_t SerialWriter::deadline_hits() const { return deadline_hits_.load(std::memory_order_relaxed); }

PipelineLoad SerialWriter::pipeline() const {
    return PipelineLoad{.writes = load_writes_.load(std::memory_order_acquire),
                        .bytes = load_bytes_.load(std::memory_order_acquire)};
}

std::size_t SerialWriter::queued(WriteClass write_class) const {
    const std::scoped_lock lock(queue_mutex_);
    return queues_[class_index(write_class)].size();
}

std::optional<StoredWindowSnapshot> SerialWriter::last_window() const {
    const std::scoped_lock lock(last_window_mutex_);
    return last_window_;
}

std::optional<WriterWindowSnapshot> SerialWriter::cumulative() const {
    const std::scoped_lock lock(cumulative_mutex_);
    return cumulative_;
}

SerialWriter::Pick SerialWriter::pick_locked(std::chrono::steady_clock::time_point now) {
    const auto& hid = queues_[class_index(WriteClass::hid)];
    const auto& reliable = queues_[class_index(WriteClass::reliable)];
    const auto& cursor = queues_[class_index(WriteClass::cursor)];
    const auto& control = queues_[class_index(WriteClass::control)];
    const auto bump_fairness = [this] {
        fairness_ = fairness_ == 255 ? 255 : static_cast<std::uint8_t>(fairness_ + 1);
    };

    if (!cursor.empty() && now - cursor.front().enqueued_at >= cursor_deadline) {
        fairness_ = 0;
        deadline_hits_.fetch_add(1, std::memory_order_relaxed);
        return Pick::cursor;
    }
    if (!control.empty()) {
        if (!hid.empty() && fairness_ == 0) {
            fairness_ = 1;
            return Pick::hid;
        }
        fairness_ = 0;
        return Pick::control;
    }
    if (!cursor.empty()) {
        if (!hid.empty() && fairness_ < 4) {
            bump_fairness();
            return Pick::hid;
        }
        fairness_ = 0;
        return Pick::cursor;
    }
    if (!hid.empty() && (reliable.empty() || fairness_ < 4)) {
        bump_fairness();
        return Pick::hid;
    }
    fairness_ = 0;
    return reliable.empty() ? Pick::none : Pick::reliable;
}

SerialWriter::Batch SerialWriter::take_batch_locked(std::chrono::steady_clock::time_point now, std::size_t budget) {
    Batch batch;
    for (;;) {
        const auto pick = pick_locked(now);
        if (pick == Pick::none) {
            return batch;
        }
        auto& queue = queues_[static_cast<std::size_t>(pick) - 1];
        auto item = std::move(queue.front());
        queue.pop_front();
        auto& request = item.request;
        if (batch.empty()) {
            if (request.ios) {
                if (auto active = check_ios_session(*request.ios); !active) {
                    report(request.completion, active);
                    continue;
                }
            }
        } else if (batch.ios || request.ios || batch.bytes.size() + request.bytes.size() > budget) {
            queue.push_front(std::move(item));
            return batch;
        }
        batch.bytes.insert(batch.bytes.end(), request.bytes.begin(), request.bytes.end());
        if (request.completion) {
            batch.completions.push_back(std::move(*request.completion));
        } else {
            ++batch.fire_and_forget;
        }
        batch.entries.push_back(Entry{item.enqueued_at, request.write_class, request.sample_stamp});
        if (request.trace) {
            batch.traces.push_back(TracedWrite{*request.trace, item.enqueued_at});
        }
        batch.flush = batch.flush || request.flush;
        if (request.ios) {
            // An iOS report is written alone.
            batch.ios = std::move(request.ios);
            return batch;
        }
    }
}

void SerialWriter::run() {
    (void)platform::set_current_thread_name("vokta-serial-writer");
    std::deque<InflightWrite> inflight;
    std::size_t inflight_bytes = 0;
    for (;;) {
        bool stopping = false;
        {
            const std::scoped_lock lock(queue_mutex_);
            stopping = stopped_;
        }
        if (stopping && !cancel_inflight_.exchange(true)) {
            port_->cancel();
        }

        while (!stopping && inflight.size() < max_writes_in_flight && inflight_bytes < write_byte_budget) {
            Batch batch;
            std::chrono::steady_clock::time_point taken_at;
            {
                const std::scoped_lock lock(queue_mutex_);
                // A text command goes out only on an idle port.
                if (!inflight.empty() && !queues_[class_index(WriteClass::control)].empty()) {
                    break;
                }
                taken_at = clock_.now();
                batch = take_batch_locked(taken_at, write_byte_budget - inflight_bytes);
            }
            bump_and_wake_all(space_signal_);
            if (batch.empty()) {
                break;
            }
            note_taken(batch, taken_at);
            auto port = port_->get();
            const auto issued_at = clock_.now();
            const auto gap = gap_before(issued_at);
            if (!port) {
                complete_batch(batch, std::unexpected(writer_error(WriteErrorKind::not_connected, link_suspended_text)),
                               issued_at, gap);
                continue;
            }
            if (batch.ios) {
                if (auto active = check_ios_session(*batch.ios); !active) {
                    complete_batch(batch, active, issued_at, gap);
                    continue;
                }
            }
            inflight_bytes += batch.bytes.size();
            inflight.push_back(InflightWrite{std::move(batch), std::move(port), issued_at, 0, gap});
            publish_load(inflight, inflight_bytes);
        }

        if (!inflight.empty()) {
            if (!complete_oldest(inflight, inflight_bytes)) {
                stop_after_error();
            }
            continue;
        }

        std::unique_lock lock(queue_mutex_);
        if (stopped_) {
            fail_queued_locked();
            lock.unlock();
            bump_and_wake_all(space_signal_);
            return;
        }
        if (!queues_empty_locked()) {
            continue;
        }
        const auto seen = work_signal_.load(std::memory_order_acquire);
        lock.unlock();
        platform::wait_on_word(work_signal_, seen);
    }
}

bool SerialWriter::complete_oldest(std::deque<InflightWrite>& inflight, std::size_t& inflight_bytes) {
    auto& write = inflight.front();
    const auto length = write.batch.bytes.size();
    WriteResult result;
    // Faults that fail this batch alone and leave the writer running.
    bool batch_only = false;
    if (cancel_inflight_.load()) {
        // Stopping: writes not yet handed to the port end as cancelled.
        result = std::unexpected(writer_error(WriteErrorKind::not_connected, writer_stopped_text));
    } else if (auto active = write.batch.ios ? check_ios_session(*write.batch.ios) : WriteResult{}; !active) {
        // The session ended while the report waited in the pipeline or for the port to take it.
        result = std::move(active);
        batch_only = true;
    } else if (length > 0) {
        const auto write_started = clock_.now();
        const auto written = write.port->write(write.batch.bytes, port_write_timeout);
        if (write.zero_retries == 0) {
            stats_->record_port_write(clock_.now() - write_started);
        }
        if (!written) {
            result = std::unexpected(from_os_error(written.error()));
        } else if (*written == 0) {
            if (write.zero_retries < max_zero_write_retries) {
                stats_->record_zero_write();
                ++write.zero_retries;
                return true;
            }
            stats_->record_stall();
            batch_only = true;
            result = std::unexpected(writer_error(WriteErrorKind::timed_out, zero_write_text));
        } else if (*written < length) {
            result = std::unexpected(writer_error(WriteErrorKind::write_zero,
                                                  "partial overlapped serial write: " + std::to_string(*written) + "/" +
                                                      std::to_string(length)));
        } else if (write.batch.flush) {
            const auto flush_started = clock_.now();
            const auto flushed = write.port->flush();
            stats_->record_port_flush(clock_.now() - flush_started);
            if (!flushed) {
                result = std::unexpected(from_os_error(flushed.error()));
            }
        }
    }
    inflight_bytes -= std::min(inflight_bytes, length);
    auto batch = std::move(write.batch);
    const auto issued_at = write.issued_at;
    const auto gap = write.gap;
    inflight.pop_front();
    publish_load(inflight, inflight_bytes);
    last_completion_ = clock_.now();
    complete_batch(batch, result, issued_at, gap);
    return result.has_value() || batch_only;
}

void SerialWriter::complete_batch(Batch& batch, const WriteResult& result,
                                  std::chrono::steady_clock::time_point issued_at, GapClass gap) {
    const auto now = clock_.now();
    if (!batch.traces.empty() && cursor_writes_ && cursor_writes_->recording()) {
        cursor_writes_->record(CursorWriteRecord{
            .traces = std::move(batch.traces),
            .issued_at = issued_at,
            .completed_at = result ? std::optional(now) : std::nullopt,
            .requests = batch.entries.size(),
            .bytes = batch.bytes.size(),
            .success = result.has_value(),
        });
    }
    stats_->record_completion(now - issued_at, gap);
    stats_->record_batch(batch.entries.size(), batch.bytes.size(), failed_writing(result), now);
    const auto cursors = static_cast<std::uint64_t>(
        std::ranges::count(batch.entries, WriteClass::cursor, &Entry::write_class));
    auto& census = serial_diag::cursor_census();
    (result ? census.completed_ok : census.failed).fetch_add(cursors, std::memory_order_relaxed);
    if (result && cursors > 0 && cursor_clock_us_) {
        const std::uint64_t stream_now = cursor_clock_us_();
        for (const auto& entry : batch.entries) {
            if (entry.sample_stamp) {
                serial_diag::record_outbox_value(stream_now > *entry.sample_stamp ? stream_now - *entry.sample_stamp
                                                                                  : 0);
            }
        }
    }
    if (!result && batch.fire_and_forget > 0) {
        const std::scoped_lock lock(stored_error_mutex_);
        if (!stored_error_) {
            stored_error_ = result.error();
        }
    }
    for (auto& completion : batch.completions) {
        completion.set_value(result);
    }
    batch.completions.clear();
    roll_window(now);
}

void SerialWriter::note_taken(const Batch& batch, std::chrono::steady_clock::time_point taken_at) {
    stats_->follow_epoch(serial_diag::diagnostics_epoch());
    // Only this thread picks, so the count moves only between two of these reads.
    const auto hits = deadline_hits_.load(std::memory_order_relaxed);
    stats_->record_deadline_hits(hits - deadline_hits_counted_);
    deadline_hits_counted_ = hits;
    for (const auto& entry : batch.entries) {
        stats_->record_queue_wait(entry.write_class, taken_at - entry.enqueued_at);
    }
}

GapClass SerialWriter::gap_before(std::chrono::steady_clock::time_point issued_at) const {
    return gap_class_after(last_completion_ ? std::optional(issued_at - *last_completion_) : std::nullopt);
}

void SerialWriter::roll_window(std::chrono::steady_clock::time_point now) {
    const auto closed = roll_writer_window(*stats_, now);
    if (!closed) {
        return;
    }
    log_writer_window(port_name_, closed->window);
    // The totals go first: whoever sees a window stored also sees the totals of its close.
    {
        const std::scoped_lock lock(cumulative_mutex_);
        cumulative_ = closed->cumulative;
    }
    const std::scoped_lock lock(last_window_mutex_);
    last_window_ = StoredWindowSnapshot{closed->window, now};
}

void SerialWriter::stop_after_error() {
    cancel_inflight_.store(true);
    port_->cancel();
    {
        const std::scoped_lock lock(queue_mutex_);
        stopped_ = true;
        fail_queued_locked();
    }
    bump_and_wake_all(space_signal_);
}

void SerialWriter::fail_queued_locked() {
    const WriteResult stopped_result = std::unexpected(
        writer_error(WriteErrorKind::not_connected, writer_stopped_text));
    // Cursor frames that never went out failed with the writer: the census keeps their fate.
    serial_diag::cursor_census().failed.fetch_add(queues_[class_index(WriteClass::cursor)].size(),
                                                  std::memory_order_relaxed);
    for (auto& queue : queues_) {
        for (auto& item : queue) {
            report(item.request.completion, stopped_result);
        }
        queue.clear();
    }
}

bool SerialWriter::queues_empty_locked() const {
    return std::ranges::all_of(queues_, [](const auto& queue) { return queue.empty(); });
}

void SerialWriter::publish_load(const std::deque<InflightWrite>& inflight, std::size_t bytes) {
    load_writes_.store(inflight.size(), std::memory_order_release);
    load_bytes_.store(bytes, std::memory_order_release);
}

}  // namespace vokta::serial_link
