#include "desktop/diagnostics/io_trace/io_trace_shared.hpp"

#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/exception_text.hpp"
#include "common/log/log.hpp"
#include "desktop/diagnostics/io_trace/trace_writer.hpp"
#include "platform/thread_name.hpp"

namespace vokta::io_trace {

namespace {

std::atomic<IoTraceShared*>& installed_slot() {
    static std::atomic<IoTraceShared*> slot{nullptr};
    return slot;
}

}  // namespace

IoTraceShared::IoTraceShared(std::size_t capacity, const platform::MonotonicClock& clock)
    : channel_(std::make_shared<TraceChannel>(capacity, capacity)), clock_(&clock) {}

IoTraceShared::~IoTraceShared() { channel_->close(); }

void IoTraceShared::send_record(RecordMessage message) {
    if (!channel_->push(IoTraceMessage(std::move(message)), common::Delivery::MayDrop)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
    }
}

void IoTraceShared::post(IoTraceRecord record) {
    const std::uint64_t generation = current_generation_.load(std::memory_order_acquire);
    if (generation == 0) {
        return;
    }
    send_record(RecordMessage{std::move(record), generation});
}

void IoTraceShared::start_session() {
    const std::uint64_t generation = generation_counter_.fetch_add(1, std::memory_order_acq_rel) + 1;
    const Instant start = clock_->now();
    {
        const std::scoped_lock lock(session_mutex_);
        session_ = TraceSession{generation, start};
    }
    current_generation_.store(generation, std::memory_order_release);
    // A start that does not fit is lost; the writer finds the session at its next record or wake.
    (void)channel_->push(SessionStartMessage{generation, start}, common::Delivery::MayDrop);
    VOKTA_LOG_INFO(log_target, "io-trace: session requested", {"session", generation});
}

void IoTraceShared::stop_session() {
    const std::uint64_t old = current_generation_.exchange(0, std::memory_order_acq_rel);
    {
        const std::scoped_lock lock(session_mutex_);
        session_.reset();
    }
    if (old != 0) {
        (void)channel_->push(SessionStopMessage{old}, common::Delivery::MayDrop);
    }
}

std::optional<TraceSession> IoTraceShared::session() const {
    const std::scoped_lock lock(session_mutex_);
    return session_;
}

void IoTraceRecorder::set_enabled(bool on) {
    if (on == enabled_) {
        return;
    }
    if (on) {
        shared_->start_session();
    } else {
        shared_->stop_session();
    }
    enabled_ = on;
}

void IoTraceRecorder::record_route(std::string_view key, bool src_is_mouse, bool down) {
    if (!enabled_) return;
    shared_->post_with([&](Instant at) { return KeyRecord{std::string(key), src_is_mouse, down, at}; });
}

void IoTraceRecorder::record_value(std::string_view tap, double x, double y) {
    if (!enabled_) return;
    shared_->post_with([&](Instant at) { return CursorTapRecord{std::string(tap), x, y, at}; });
}

void IoTraceRecorder::record_mark(std::string_view scope) {
    if (!enabled_) return;
    shared_->post_with([&](Instant at) { return ReleaseRecord{std::string(scope), at}; });
}

void IoTraceRecorder::record_touch(std::string_view kind, std::uint64_t owner, json::Value fields) {
    if (!enabled_) return;
    shared_->post_with([&](Instant at) { return OwnedEventRecord{std::string(kind), at, std::move(fields), owner}; });
}

void IoTraceRecorder::record_event(std::string_view kind, json::Value fields) {
    if (!enabled_) return;
    shared_->post_with([&](Instant at) { return EventRecord{std::string(kind), at, std::move(fields)}; });
}

void IoTraceRecorder::record_scalar_event(std::string_view kind, const json::ScalarFields& fields) {
    if (!enabled_) return;
    shared_->post_with([&](Instant at) { return ScalarEventRecord{kind, at, fields}; });
}

void IoTraceRecorder::record_meta(const json::Value& profile) {
    if (!enabled_) return;
    shared_->post_with([&](Instant at) { return ProfileRecord{profile, at}; });
}

void IoTraceRecorder::record_input(std::uint64_t seq, Instant arrived, std::string_view src, std::string key,
                                   std::optional<bool> down, std::string_view dest, HidEnqueueOutcome hid) {
    if (!enabled_) return;
    shared_->post_with([&](Instant handled) {
        return EdgeRecord{seq, arrived, handled, std::string(src), std::move(key), down, std::string(dest), hid};
    });
}

void IoTraceRecorder::post(IoTraceRecord record) {
    if (!enabled_) return;
    shared_->post(std::move(record));
}

std::shared_ptr<IoTraceShared> start_writer(std::size_t capacity, ResolveDir resolve_dir, WriterClocks clocks) {
    auto shared = std::make_shared<IoTraceShared>(capacity, *clocks.monotonic);
    std::weak_ptr<IoTraceShared> weak = shared;
    try {
        std::thread([weak, channel = shared->channel(), resolve = std::move(resolve_dir), clocks]() mutable {
            (void)platform::set_current_thread_name("vokta-io-trace");
            writer_loop(weak, std::move(channel), std::move(resolve), clocks);
        }).detach();
    } catch (const std::system_error& e) {
        VOKTA_LOG_WARN(log_target, std::string("io-trace: writer thread spawn failed: ") + e.what());
        // Without a reader every later record is refused and counted.
        shared->channel()->close();
    }
    return shared;
}

TraceFolder trace_folder(const std::optional<std::filesystem::path>& app_data) {
    return TraceFolder{[app_data]() -> std::expected<std::filesystem::path, std::string> {
        if (!app_data) {
            return std::unexpected(std::string("app_data_dir: the application data folder is unknown"));
        }
        return *app_data / "io-trace";
    }};
}

std::shared_ptr<IoTraceShared> process_trace(const ResolveDir& resolve_dir) {
    static std::once_flag once;
    static std::shared_ptr<IoTraceShared> shared;
    std::call_once(once, [&] {
        shared = start_writer(trace_channel_capacity, resolve_dir);
        installed_slot().store(shared.get(), std::memory_order_release);
    });
    return shared;
}

IoTraceShared* detail::installed_trace() { return installed_slot().load(std::memory_order_acquire); }

void post_if_active(IoTraceRecord record) {
    if (IoTraceShared* shared = detail::installed_trace()) {
        shared->post(std::move(record));
    }
}

bool trace_active() {
    const IoTraceShared* shared = detail::installed_trace();
    return shared != nullptr && shared->current_generation() != 0;
}

Instant process_monotonic_origin() {
    static const Instant origin = platform::system_monotonic_clock().now();
    return origin;
}

}  // namespace vokta::io_trace
