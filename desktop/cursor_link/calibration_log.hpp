#pragma once
// The calibration log: "[DEZov] [tag] text" lines on standard error and, while a raw test runs,
// the same lines in its merged session log file, buffered 16 KiB at a time so that the many
// short lines of a sweep cost few writes. Phone text is escaped before it reaches either.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/cursor_link/cursor_link_state.hpp"
#include "platform/clock.hpp"

namespace vokta::cursor_link {

class CursorLink;

inline constexpr std::size_t kSessionLogBuffer = 16384;
inline constexpr std::string_view kRawTestLogFolder = "ruzadi-raw-test-logs";
inline constexpr std::string_view kSessionEndLine = "=== session end ===";

// Where the log's bytes go; a failed write loses them.
class SessionLogSink {
public:
    virtual ~SessionLogSink() = default;
    virtual bool write(std::string_view bytes) = 0;
    virtual bool flush() = 0;
};

// The file appended to (created when missing) with no buffer of its own; none when it cannot
// be opened.
std::unique_ptr<SessionLogSink> open_append_sink(const std::filesystem::path& path);

// One session log: its path, the instant its millisecond column counts from, and the buffered
// sink, each line kept whole under the writer's own lock. Flushes when destroyed.
class SessionLogWriter {
public:
    SessionLogWriter(std::filesystem::path path, std::unique_ptr<SessionLogSink> sink,
                     const platform::MonotonicClock& clock, const platform::WallClock& wall);
    ~SessionLogWriter();
    SessionLogWriter(const SessionLogWriter&) = delete;
    SessionLogWriter& operator=(const SessionLogWriter&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Formats the line with the current times and buffers it.
    void append_line(std::string_view tag, std::string_view text);
    void flush();

private:
    void put(std::string_view bytes);
    void drain();

    const std::filesystem::path path_;
    const platform::MonotonicClock& clock_;
    const platform::WallClock& wall_;
    const Instant started_;
    std::mutex mutex_;
    std::unique_ptr<SessionLogSink> sink_;
    std::string buffer_;
};

// "14:03:07.250 +001250ms [ PC] text" and a line feed.
std::string format_session_log_line(std::chrono::system_clock::time_point utc, std::chrono::milliseconds since_open,
                                    std::string_view tag, std::string_view text);

void write_session_log_line(SessionLogWriter& writer, std::string_view tag, std::string_view text);

// A line with tag "PC" in the open session log only; nothing on standard error.
void session_log_line(CursorLinkState& state, std::string_view text);

// Appends to the open session log, if any (the second half of a calibration log line).
void append_to_session_log(CursorLinkState& state, std::string_view tag, std::string_view text);

// Phone text made safe for one log line: CR, LF, tab and every other control character
// written as an escape, so a phone cannot forge or split lines.
std::string escape_log_text(std::string_view text);

// ---- The merged raw-test log file ----

// "ruzadi-raw-YYYYMMDD-HHMMSS-" + the session id's first 8 characters + ".log", in UTC.
std::string raw_test_log_name(std::chrono::system_clock::time_point utc, std::string_view session_id);

// "2026-12-16 9:05:03.25 +00:00:00": the hour without a leading zero, as many fraction digits as
// the nanoseconds need (at least one).
std::string first_line_utc(std::chrono::system_clock::time_point utc);

struct OpenedRawTestLog {
    std::shared_ptr<SessionLogWriter> writer;
    std::filesystem::path path;
};

// Creates the folder and the file under the data folder and writes the first line; none when
// any step fails.
std::optional<OpenedRawTestLog> open_raw_test_log(const std::optional<std::filesystem::path>& app_data_dir,
                                                  std::string_view session_id, const platform::MonotonicClock& clock,
                                                  const platform::WallClock& wall);

}  // namespace vokta::cursor_link
