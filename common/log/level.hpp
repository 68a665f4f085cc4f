#pragma once
// How serious an event is; the order of the enumerators is the order of severity.
#include <string_view>

namespace vokta::log {

enum class Level { Trace, Debug, Info, Warn, Error };

// The upper-case name used in log lines: "TRACE", "DEBUG", "INFO", "WARN", "ERROR".
constexpr std::string_view level_label(Level level) noexcept {
    switch (level) {
        case Level::Trace: return "TRACE";
        case Level::Debug: return "DEBUG";
        case Level::Info: return "INFO";
        case Level::Warn: return "WARN";
        case Level::Error: return "ERROR";
    }
    return "?";
}

}  // namespace vokta::log
