#pragma once
// The writer thread of the trace: one JSON-lines file per trace session in the trace folder,
// opened by a header line, with drop reports when the process's drop count grew, flushed at most
// every 250 ms and within about 250 ms of the last line.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "desktop/diagnostics/io_trace/io_trace_shared.hpp"

namespace vokta::io_trace {

inline constexpr std::chrono::milliseconds writer_wake{250};
inline constexpr std::size_t trace_buffer_bytes = 8192;

struct OpenTraceLog {
    std::filesystem::path path;
    std::FILE* file = nullptr;
    Instant last_flush;
    std::uint64_t generation = 0;
    Instant start;
    std::uint64_t last_dropped = 0;
    bool dirty = false;
};

// The writer's own state between messages; the thread alone touches it.
class TraceFileWriter {
public:
    TraceFileWriter(IoTraceShared& shared, ResolveDir resolve_dir, WriterClocks clocks);
    ~TraceFileWriter();
    TraceFileWriter(const TraceFileWriter&) = delete;
    TraceFileWriter& operator=(const TraceFileWriter&) = delete;

    // Brings the open log in line with `session`: closes it when the session ended or changed,
    // opens the session's file unless it failed before.
    void open_log(const std::optional<TraceSession>& session);
    void close_log();
    void report_dropped();
    // One message of the channel, then the drop report and the flush due after it.
    void handle(IoTraceMessage message);
    // A wake without a message.
    void on_timeout();

    [[nodiscard]] bool log_open() const { return log_.has_value(); }

private:
    bool append(const std::string& text);
    void after_step();

    IoTraceShared& shared_;
    ResolveDir resolve_dir_;
    WriterClocks clocks_;
    std::optional<OpenTraceLog> log_;
    std::uint64_t last_failed_generation_ = 0;
};

// The thread body: returns when the state is gone or the channel closed.
void writer_loop(const std::weak_ptr<IoTraceShared>& shared, std::shared_ptr<TraceChannel> channel,
                 ResolveDir resolve_dir, WriterClocks clocks);

// "startMonoUs" of a session that started at `start`.
std::uint64_t start_mono_us(Instant start, const platform::MonotonicClock& clock);

}  // namespace vokta::io_trace
