#include "common/log/logger.hpp"

#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>
#include <spdlog/sinks/ansicolor_sink.h>

#include "common/log/layout.hpp"

namespace vokta::log {
namespace {

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::Trace: return spdlog::level::trace;
        case Level::Debug: return spdlog::level::debug;
        case Level::Info: return spdlog::level::info;
        case Level::Warn: return spdlog::level::warn;
        case Level::Error: return spdlog::level::err;
    }
    return spdlog::level::err;
}

// The payload is already a finished line; this only marks the level word for the colour sink.
class PreformattedLine final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
        dest.append(msg.payload.begin(), msg.payload.end());
        dest.push_back('\n');
        const TextRange range = level_range(level_of(msg.level));
        msg.color_range_start = range.begin;
        msg.color_range_end = range.end;
    }

    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<PreformattedLine>(); }

private:
    static Level level_of(spdlog::level::level_enum level) {
        switch (level) {
            case spdlog::level::trace: return Level::Trace;
            case spdlog::level::debug: return Level::Debug;
            case spdlog::level::info: return Level::Info;
            case spdlog::level::warn: return Level::Warn;
            default: return Level::Error;
        }
    }
};

}  // namespace

struct Logger::Console {
    explicit Console(const ConsoleOutput& output)
        : format(output.format),
          sink(output.stream, output.colors && output.format == LineFormat::Text ? spdlog::color_mode::always
                                                                                 : spdlog::color_mode::never) {
        sink.set_formatter(std::make_unique<PreformattedLine>());
    }

    LineFormat format;
    spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex> sink;
};

Logger::Logger(Config config)
    : filter_(std::move(config.filter)),
      clock_(config.clock ? std::move(config.clock) : Clock(std::chrono::system_clock::now)),
      file_(std::move(config.file)) {
    if (config.console.enabled && config.console.stream != nullptr) {
        console_ = std::make_unique<Console>(config.console);
    }
}

Logger::~Logger() = default;

void Logger::write(Level level, std::string_view target, std::string_view message, std::span<const Field> fields) {
    if (!filter_.enabled(level, target) || (!console_ && !file_)) return;
    const auto now = clock_();
    const std::string line = format_line(now, level, target, message, fields);
    if (console_) {
        const std::string console_line = console_->format == LineFormat::JsonLines
                                             ? format_json_line(now, level, target, message, fields)
                                             : std::string();
        const std::string_view shown = console_line.empty() ? line : console_line;
        console_->sink.log(
            spdlog::details::log_msg(std::string_view(), to_spdlog(level), shown.substr(0, shown.size() - 1)));
    }
    if (file_) {
        // A failing file has nowhere to report to.
        const std::lock_guard lock(file_mutex_);
        (void)file_->write(line);
    }
}

void Logger::flush() {
    if (console_) console_->sink.flush();
    if (file_) {
        const std::lock_guard lock(file_mutex_);
        (void)file_->flush();
    }
}

}  // namespace vokta::log
