#pragma once
// The process's input-to-touch trace state and the engine's handle on it. Posting never waits:
// a record is one load of the session generation, one clock read and one try-send into the
// bounded channel towards the writer thread; a record the channel refuses is counted as dropped.
// Sessions are process-wide generations: switching a handle on starts the next one for every
// poster, switching it off ends it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/bounded_channel.hpp"
#include "desktop/diagnostics/io_trace/io_trace_record.hpp"
#include "platform/clock.hpp"

namespace vokta::io_trace {

inline constexpr std::size_t trace_channel_capacity = 16384;
inline constexpr std::string_view log_target = "vokta_lib::runtime_engine::io_trace";

using TraceChannel = common::BoundedChannel<IoTraceMessage>;
// The trace folder, or the error text of why there is none.
using ResolveDir = std::function<std::expected<std::filesystem::path, std::string>()>;

struct TraceSession {
    std::uint64_t generation = 0;
    Instant start;
};

class IoTraceShared {
public:
    IoTraceShared(std::size_t capacity, const platform::MonotonicClock& clock);
    // Closes the channel, so a writer waiting on it ends.
    ~IoTraceShared();
    IoTraceShared(const IoTraceShared&) = delete;
    IoTraceShared& operator=(const IoTraceShared&) = delete;

    // Posts the record `build(now)` makes when a session is active; otherwise builds nothing.
    template <class Build>
    void post_with(Build&& build) {
        const std::uint64_t generation = current_generation_.load(std::memory_order_acquire);
        if (generation == 0) {
            return;
        }
        send_record(RecordMessage{IoTraceRecord(build(clock_->now())), generation});
    }
    void post(IoTraceRecord record);

    // The session switch of a handle: a new generation when on, the end of the current one when off.
    void start_session();
    void stop_session();

    [[nodiscard]] std::uint64_t current_generation() const {
        return current_generation_.load(std::memory_order_acquire);
    }
    [[nodiscard]] std::optional<TraceSession> session() const;
    [[nodiscard]] std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
    [[nodiscard]] const std::shared_ptr<TraceChannel>& channel() const { return channel_; }
    [[nodiscard]] const platform::MonotonicClock& clock() const { return *clock_; }

private:
    void send_record(RecordMessage message);

    std::shared_ptr<TraceChannel> channel_;
    const platform::MonotonicClock* clock_;
    std::atomic<std::uint64_t> current_generation_{0};
    // Written only by the session switch, copied by the writer; no other lock is taken under it.
    mutable std::mutex session_mutex_;
    std::optional<TraceSession> session_;
    std::atomic<std::uint64_t> generation_counter_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

// The engine's handle: records are posted only while it is switched on. Engine thread only.
class IoTraceRecorder {
public:
    explicit IoTraceRecorder(std::shared_ptr<IoTraceShared> shared) : shared_(std::move(shared)) {}

    void set_enabled(bool on);
    [[nodiscard]] bool enabled() const { return enabled_; }

    void record_route(std::string_view key, bool src_is_mouse, bool down);
    void record_value(std::string_view tap, double x, double y);
    void record_mark(std::string_view scope);
    void record_touch(std::string_view kind, std::uint64_t owner, json::Value fields);
    void record_event(std::string_view kind, json::Value fields);
    // `kind` is a constant of the program and only referenced; nothing is allocated.
    void record_scalar_event(std::string_view kind, const json::ScalarFields& fields);
    void record_meta(const json::Value& profile);
    void record_input(std::uint64_t seq, Instant arrived, std::string_view src, std::string key,
                      std::optional<bool> down, std::string_view dest, HidEnqueueOutcome hid);
    void post(IoTraceRecord record);

    [[nodiscard]] IoTraceShared& shared() const { return *shared_; }

private:
    std::shared_ptr<IoTraceShared> shared_;
    bool enabled_ = false;
};

struct WriterClocks {
    const platform::MonotonicClock* monotonic = &platform::system_monotonic_clock();
    const platform::WallClock* wall = &platform::system_wall_clock();
};

// Creates the state and starts the detached writer thread "vokta-io-trace" over it.
std::shared_ptr<IoTraceShared> start_writer(std::size_t capacity, ResolveDir resolve_dir, WriterClocks clocks = {});

// Where the trace files go: the application data folder's "io-trace". Managed by the
// application, so the engine build finds it.
struct TraceFolder {
    ResolveDir resolve;
};
TraceFolder trace_folder(const std::optional<std::filesystem::path>& app_data);

// The process's trace state: made by the first call (the first engine build), then the same.
std::shared_ptr<IoTraceShared> process_trace(const ResolveDir& resolve_dir);

// For posters without a handle (the HID session worker, the serial link): dropped when the
// process has no trace state yet or no session is active.
void post_if_active(IoTraceRecord record);
template <class Build>
void post_if_active_with(Build&& build);
// Whether a post right now would be queued rather than discarded.
bool trace_active();

// The one monotonic instant every monotonic microsecond value of the process counts from.
Instant process_monotonic_origin();

namespace detail {
IoTraceShared* installed_trace();
}

template <class Build>
void post_if_active_with(Build&& build) {
    if (IoTraceShared* shared = detail::installed_trace()) {
        shared->post_with(std::forward<Build>(build));
    }
}

}  // namespace vokta::io_trace
