#include "desktop/diagnostics/runtime_perf/perf_log.hpp"

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "common/json/value.hpp"
#include "common/time.hpp"
#include "platform/error.hpp"

namespace vokta::runtime_perf {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWriteBuffer = 8192;

std::int64_t millis_since_epoch(const platform::WallClock& wall) {
    return std::max<std::int64_t>(0, common::unix_millis(wall.now()));
}

std::string last_error_text() { return platform::os_error(errno).text; }

}  // namespace

PerfLog::PerfLog(LogKind kind, std::optional<fs::path> app_data, const platform::WallClock* wall)
    : kind_(kind), app_data_(std::move(app_data)), wall_(wall) {}

PerfLog::~PerfLog() {
    if (sink_) std::fclose(sink_->file);
}

std::expected<PerfLog::Sink, std::string> PerfLog::open_sink() const {
    if (!app_data_) return std::unexpected(std::string("app_data_dir: no application data folder"));
    const fs::path folder = *app_data_ / kind_.kind;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(fmt::format("create {} dir: {}", kind_.kind, ec.message()));
    Sink sink{folder / fmt::format("{}-{}.jsonl", kind_.kind, millis_since_epoch(*wall_)), nullptr};
    errno = 0;
    sink.file = std::fopen(sink.path.c_str(), "ab");
    if (sink.file == nullptr) return std::unexpected(fmt::format("open {} log: {}", kind_.kind, last_error_text()));
    std::setvbuf(sink.file, nullptr, _IOFBF, kWriteBuffer);
    // A record, so its keys keep this order.
    json::Value header = json::Value::object();
    header["kind"] = "header";
    header["tsMs"] = millis_since_epoch(*wall_);
    header["note"] = std::string(kind_.note);
    const std::string text = json::to_string(header) + "\n";
    if (std::fwrite(text.data(), 1, text.size(), sink.file) != text.size()) {
        const std::string error = last_error_text();
        std::fclose(sink.file);
        return std::unexpected(fmt::format("write {} header: {}", kind_.kind, error));
    }
    return sink;
}

std::expected<std::string, std::string> PerfLog::append_line(std::string_view line) {
    const std::scoped_lock lock(mutex_);
    if (!sink_) {
        auto opened = open_sink();
        if (!opened) return std::unexpected(std::move(opened.error()));
        sink_ = std::move(*opened);
    }
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), sink_->file) != line.size() || std::fputc('\n', sink_->file) == EOF) {
        return std::unexpected(fmt::format("write {} log: {}", kind_.kind, last_error_text()));
    }
    if (std::fflush(sink_->file) != 0) {
        return std::unexpected(fmt::format("flush {} log: {}", kind_.kind, last_error_text()));
    }
    return sink_->path.string();
}

std::string timestamp_ms(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto day = floor<days>(now);
    const year_month_day date{day};
    if (date.year() < year(0) || date.year() > year(9999)) return std::to_string(common::unix_millis(now));
    const auto ticks =
        duration_cast<duration<std::int64_t, std::ratio<1, 10'000'000>>>(now - floor<seconds>(now)).count();
    std::string text = common::format_rfc3339(now, common::SecondFraction::none);
    if (ticks == 0) return text;
    std::string fraction = fmt::format(".{:07}", ticks);
    while (fraction.back() == '0') fraction.pop_back();
    text.insert(text.size() - 1, fraction);  // before the "Z"
    return text;
}

std::string timestamp_ms() { return timestamp_ms(std::chrono::system_clock::now()); }

}  // namespace vokta::runtime_perf
