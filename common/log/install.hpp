#pragma once
// Process-wide set-up of the log outputs, done once by each program's main.
#include <chrono>
#include <cstdio>
#include <memory>

#include "common/log/clock.hpp"
#include "common/log/filter.hpp"
#include "common/log/sink.hpp"

namespace vokta::log {

// Text lines for people; JSON lines ({"timestamp", "level", "fields", "target"}) for tools that
// read a program's output.
enum class LineFormat { Text, JsonLines };

struct ConsoleOutput {
    bool enabled = true;
    LineFormat format = LineFormat::Text;
    // The level word in ANSI colours; nothing else of the line changes. Text lines only.
    bool colors = true;
    std::FILE* stream = stdout;
};

struct Config {
    LevelFilter filter;
    ConsoleOutput console;
    // Receives every written line, without colours; none when empty.
    std::shared_ptr<ByteSink> file;
    Clock clock = std::chrono::system_clock::now;
};

enum class InstallOutcome { Installed, AlreadyInstalled };

// Installs the outputs for the rest of the process. Only the first call takes effect; a later
// one changes nothing and reports AlreadyInstalled, which callers may ignore.
InstallOutcome install(Config config);

}  // namespace vokta::log
