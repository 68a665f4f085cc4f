#pragma once
// Logging of the desktop program: console lines on standard output and, when there is an
// application data folder, daily files in its "logs" folder written by a background thread.
#include <cstdio>
#include <optional>

#include "common/log/background_writer.hpp"
#include "desktop/shell/lib/app_paths.hpp"
#include "platform/environment.hpp"

namespace vokta::lib {

struct LoggingSetup {
    // Keeps the file writer running; empty when the program logs to the console only.
    std::optional<log::BackgroundWriter::Guard> file_writer;
};

// Prepares both outputs and installs them. Failures to create the log folder or the file are
// reported on `diagnostics` (standard error) and leave the console as the only output.
LoggingSetup setup_logging(const AppPaths& paths, const platform::Environment& environment,
                           std::FILE* diagnostics = stderr);

}  // namespace vokta::lib
