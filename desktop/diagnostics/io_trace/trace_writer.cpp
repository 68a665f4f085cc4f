#include "desktop/diagnostics/io_trace/trace_writer.hpp"

#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/log/log.hpp"
#include "desktop/diagnostics/io_trace/trace_lines.hpp"

namespace vokta::io_trace {

namespace {

std::uint64_t whole_us(std::chrono::nanoseconds span) {
    return span.count() < 0 ? 0 : static_cast<std::uint64_t>(span.count() / 1000);
}

std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

}  // namespace

std::uint64_t start_mono_us(Instant start, const platform::MonotonicClock& clock) {
    const std::uint64_t a = whole_us(clock.now() - process_monotonic_origin());
    const std::uint64_t b = whole_us(clock.now() - start);
    return b > a ? 0 : a - b;
}

TraceFileWriter::TraceFileWriter(IoTraceShared& shared, ResolveDir resolve_dir, WriterClocks clocks)
    : shared_(shared), resolve_dir_(std::move(resolve_dir)), clocks_(clocks) {}

// A log still open here belongs to a state that is gone: closed as last flushed, nothing reported.
TraceFileWriter::~TraceFileWriter() {
    if (log_) {
        (void)std::fclose(log_->file);
    }
}

bool TraceFileWriter::append(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), log_->file) == text.size() && std::fputc('\n', log_->file) != EOF;
}

void TraceFileWriter::report_dropped() {
    const std::uint64_t dropped = shared_.dropped();
    if (!log_ || dropped <= log_->last_dropped) {
        return;
    }
    const json::Value line = json::map_object({{"dir", "meta"},
                                               {"kind", "diagDropped"},
                                               {"processTotal", dropped},
                                               {"sinceLast", dropped - log_->last_dropped},
                                               {"t", time_value(clocks_.monotonic->now(), log_->start)}});
    if (append(json::to_string(line))) {
        log_->dirty = true;
    }
    log_->last_dropped = dropped;
}

void TraceFileWriter::close_log() {
    if (!log_) {
        return;
    }
    report_dropped();
    (void)std::fflush(log_->file);
    VOKTA_LOG_INFO(log_target, "io-trace: logging stopped", {"path", log_->path.string()});
    (void)std::fclose(log_->file);
    log_.reset();
}

void TraceFileWriter::open_log(const std::optional<TraceSession>& session) {
    if (!session) {
        close_log();
        return;
    }
    if (log_ && log_->generation == session->generation) {
        return;
    }
    close_log();
    if (session->generation == last_failed_generation_) {
        return;
    }
    const auto fail = [&](const std::string& cause) {
        VOKTA_LOG_WARN(log_target, "io-trace: could not start log: " + cause);
        last_failed_generation_ = session->generation;
    };
    auto dir = resolve_dir_ ? resolve_dir_() : std::unexpected(std::string("app_data_dir: no folder resolver"));
    if (!dir) {
        fail(dir.error());
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    if (ec) {
        fail("create io-trace dir: " + ec.message());
        return;
    }
    const std::filesystem::path path = *dir / ("io-trace-" + std::to_string(wall_ms(*clocks_.wall)) + "-" +
                                               std::to_string(session->generation) + ".jsonl");
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        fail("open io-trace log: " + errno_text());
        return;
    }
    (void)std::setvbuf(file, nullptr, _IOFBF, trace_buffer_bytes);
    const json::Value header = json::map_object(
        {{"clock", "t = monotonic ms since trace session start"},
         {"kind", "header"},
         {"note", "Vokta input\u2192touch trace (PC key/mouse in, pad touch out, HID/serial timing)"},
         {"session", session->generation},
         {"startMonoUs", start_mono_us(session->start, *clocks_.monotonic)},
         {"tsMs", wall_ms(*clocks_.wall)}});
    const std::string text = json::to_string(header) + "\n";
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        const std::string cause = "write io-trace header: " + errno_text();
        (void)std::fclose(file);
        fail(cause);
        return;
    }
    if (std::fflush(file) != 0) {
        const std::string cause = "flush io-trace header: " + errno_text();
        (void)std::fclose(file);
        fail(cause);
        return;
    }
    VOKTA_LOG_INFO(log_target, "io-trace: logging started", {"path", path.string()});
    log_ = OpenTraceLog{path, file, clocks_.monotonic->now(), session->generation, session->start, shared_.dropped(),
                        false};
}

void TraceFileWriter::after_step() {
    if (!log_) {
        return;
    }
    report_dropped();
    const Instant now = clocks_.monotonic->now();
    if (log_->dirty && now - log_->last_flush >= writer_wake) {
        (void)std::fflush(log_->file);
        log_->dirty = false;
        log_->last_flush = now;
    }
}

void TraceFileWriter::on_timeout() {
    open_log(shared_.session());
    after_step();
}

void TraceFileWriter::handle(IoTraceMessage message) {
    if (auto* start = std::get_if<SessionStartMessage>(&message)) {
        open_log(TraceSession{start->generation, start->start});
    } else if (auto* stop = std::get_if<SessionStopMessage>(&message)) {
        if (log_ && log_->generation == stop->generation) {
            open_log(std::nullopt);
        }
    } else if (auto* record = std::get_if<RecordMessage>(&message)) {
        if (!log_ || log_->generation != record->generation) {
            if (auto session = shared_.session(); session && session->generation == record->generation) {
                open_log(session);
            }
        }
        if (log_ && log_->generation == record->generation) {
            const json::Value line = write_record(record->record, log_->start, *clocks_.wall);
            if (!line.is_null() && append(json::to_string(line))) {
                log_->dirty = true;
            }
        }
    }
    after_step();
}

void writer_loop(const std::weak_ptr<IoTraceShared>& shared, std::shared_ptr<TraceChannel> channel,
                 ResolveDir resolve_dir, WriterClocks clocks) {
    std::optional<TraceFileWriter> writer;
    // Taken from the channel a batch at a time, so the posters never wait on its lock while lines
    // are written.
    std::vector<IoTraceMessage> batch;
    for (;;) {
        const bool open = writer && writer->log_open();
        const auto deadline = open ? std::chrono::steady_clock::now() + writer_wake
                                   : std::chrono::steady_clock::now() + std::chrono::hours(24);
        channel->pop_all_wait(batch, deadline);
        const std::shared_ptr<IoTraceShared> strong = shared.lock();
        if (!strong || (batch.empty() && channel->closed())) {
            break;
        }
        if (!writer) {
            writer.emplace(*strong, resolve_dir, clocks);
        }
        if (batch.empty()) {
            writer->on_timeout();
        }
        for (IoTraceMessage& message : batch) {
            writer->handle(std::move(message));
        }
    }
    // The state may be gone: the writer's drop count then reads as it last stood.
    if (writer) {
        if (const auto strong = shared.lock()) {
            writer->close_log();
        }
    }
}

}  // namespace vokta::io_trace
