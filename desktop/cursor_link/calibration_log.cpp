#include "desktop/cursor_link/calibration_log.hpp"

#include <cstdio>
#include <system_error>

#include "common/text.hpp"

namespace vokta::cursor_link {
namespace {

class FileSink final : public SessionLogSink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    ~FileSink() override { (void)std::fclose(file_); }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    bool write(std::string_view bytes) override {
        return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    }
    bool flush() override { return std::fflush(file_) == 0; }

private:
    std::FILE* file_;
};

struct UtcParts {
    std::chrono::year_month_day date;
    std::chrono::hh_mm_ss<std::chrono::nanoseconds> time;
};

UtcParts utc_parts(std::chrono::system_clock::time_point utc) {
    const auto ns = std::chrono::time_point_cast<std::chrono::nanoseconds>(utc);
    const auto day = std::chrono::floor<std::chrono::days>(ns);
    return {std::chrono::year_month_day(day), std::chrono::hh_mm_ss(ns - day)};
}

}  // namespace

std::unique_ptr<SessionLogSink> open_append_sink(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) return nullptr;
    // The writer buffers; the stream writes each piece it is handed straight through.
    (void)std::setvbuf(file, nullptr, _IONBF, 0);
    return std::make_unique<FileSink>(file);
}

SessionLogWriter::SessionLogWriter(std::filesystem::path path, std::unique_ptr<SessionLogSink> sink,
                                   const platform::MonotonicClock& clock, const platform::WallClock& wall)
    : path_(std::move(path)), clock_(clock), wall_(wall), started_(clock.now()), sink_(std::move(sink)) {
    buffer_.reserve(kSessionLogBuffer);
}

SessionLogWriter::~SessionLogWriter() { flush(); }

void SessionLogWriter::append_line(std::string_view tag, std::string_view text) {
    const std::scoped_lock lock(mutex_);
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - started_);
    put(format_session_log_line(wall_.now(), std::max(since, std::chrono::milliseconds(0)), tag, text));
}

void SessionLogWriter::flush() {
    const std::scoped_lock lock(mutex_);
    drain();
    if (sink_) (void)sink_->flush();
}

void SessionLogWriter::put(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > kSessionLogBuffer) drain();
    if (bytes.size() >= kSessionLogBuffer) {
        if (sink_) (void)sink_->write(bytes);
        return;
    }
    buffer_.append(bytes);
}

void SessionLogWriter::drain() {
    if (!buffer_.empty() && sink_) (void)sink_->write(buffer_);
    buffer_.clear();
}

std::string format_session_log_line(std::chrono::system_clock::time_point utc, std::chrono::milliseconds since_open,
                                    std::string_view tag, std::string_view text) {
    const UtcParts parts = utc_parts(utc);
    char head[64];
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(parts.time.subseconds()).count();
    std::snprintf(head, sizeof head, "%02d:%02d:%02d.%03d +%06lldms [%3.*s] ",
                  static_cast<int>(parts.time.hours().count()), static_cast<int>(parts.time.minutes().count()),
                  static_cast<int>(parts.time.seconds().count()), static_cast<int>(millis),
                  static_cast<long long>(since_open.count()), static_cast<int>(std::min<std::size_t>(tag.size(), 3)),
                  tag.data());
    std::string line(head);
    line.append(text);
    line.push_back('\n');
    return line;
}

void write_session_log_line(SessionLogWriter& writer, std::string_view tag, std::string_view text) {
    writer.append_line(tag, text);
}

void append_to_session_log(CursorLinkState& state, std::string_view tag, std::string_view text) {
    // A second reference, so the line is written with no lock of the state held.
    const std::shared_ptr<SessionLogWriter> writer = *state.session_log.lock();
    if (writer) write_session_log_line(*writer, tag, text);
}

void session_log_line(CursorLinkState& state, std::string_view text) { append_to_session_log(state, "PC", text); }

std::string escape_log_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
                    out += escaped;
                } else {
                    out.push_back(c);
                }
        }
    }
    return out;
}

std::string raw_test_log_name(std::chrono::system_clock::time_point utc, std::string_view session_id) {
    const UtcParts parts = utc_parts(utc);
    char name[64];
    std::snprintf(name, sizeof name, "ruzadi-raw-%04d%02u%02u-%02d%02d%02d-", static_cast<int>(parts.date.year()),
                  static_cast<unsigned>(parts.date.month()), static_cast<unsigned>(parts.date.day()),
                  static_cast<int>(parts.time.hours().count()), static_cast<int>(parts.time.minutes().count()),
                  static_cast<int>(parts.time.seconds().count()));
    return std::string(name) + std::string(session_id.substr(0, 8)) + ".log";
}

std::string first_line_utc(std::chrono::system_clock::time_point utc) {
    const UtcParts parts = utc_parts(utc);
    char head[64];
    std::snprintf(head, sizeof head, "%04d-%02u-%02u %d:%02d:%02d.", static_cast<int>(parts.date.year()),
                  static_cast<unsigned>(parts.date.month()), static_cast<unsigned>(parts.date.day()),
                  static_cast<int>(parts.time.hours().count()), static_cast<int>(parts.time.minutes().count()),
                  static_cast<int>(parts.time.seconds().count()));
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, "%09lld", static_cast<long long>(parts.time.subseconds().count()));
    std::string digits(fraction);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return std::string(head) + digits + " +00:00:00";
}

std::optional<OpenedRawTestLog> open_raw_test_log(const std::optional<std::filesystem::path>& app_data_dir,
                                                  std::string_view session_id, const platform::MonotonicClock& clock,
                                                  const platform::WallClock& wall) {
    if (!app_data_dir) return std::nullopt;
    const std::filesystem::path folder = *app_data_dir / kRawTestLogFolder;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::nullopt;
    const auto utc = wall.now();
    const std::filesystem::path path = folder / raw_test_log_name(utc, session_id);
    auto sink = open_append_sink(path);
    if (!sink) return std::nullopt;
    auto writer = std::make_shared<SessionLogWriter>(path, std::move(sink), clock, wall);
    write_session_log_line(
        *writer, "PC",
        "merged Ruzadi raw-coordinate test log; session=" + std::string(session_id) +
            "; calibration=disabled; hid=touch-only; affine=identity; pen=disabled; os=windows; utc=" +
            first_line_utc(utc));
    std::fprintf(stderr, "[VTRawTest] merged test log -> %s\n", path.string().c_str());
    return OpenedRawTestLog{std::move(writer), path};
}

}  // namespace vokta::cursor_link
