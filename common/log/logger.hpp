#pragma once
// The outputs of one Config: what install() puts in place, and what tests build directly since
// a process can install only once.
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "common/log/field.hpp"
#include "common/log/install.hpp"
#include "common/log/level.hpp"

namespace vokta::log {

class Logger {
public:
    explicit Logger(Config config);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    bool enabled(Level level, std::string_view target) const noexcept { return filter_.enabled(level, target); }

    // Formats the event once and hands it to the console and the file, if the filter allows.
    void write(Level level, std::string_view target, std::string_view message, std::span<const Field> fields);

    void flush();

private:
    struct Console;

    LevelFilter filter_;
    Clock clock_;
    std::unique_ptr<Console> console_;
    std::shared_ptr<ByteSink> file_;
    std::mutex file_mutex_;
};

}  // namespace vokta::log
