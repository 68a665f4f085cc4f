#include "desktop/shell/lib/logging.hpp"

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/log/install.hpp"
#include "common/log/rolling_file.hpp"
#include "desktop/shell/lib/log_sanitizer.hpp"
#include "platform/error.hpp"
#include "platform/thread_name.hpp"

namespace vokta::lib {
namespace {

constexpr const char* kFilePrefix = "vokta";
constexpr const char* kFileSuffix = "log";

void report(std::FILE* diagnostics, const char* what, const std::string& error) {
    std::fprintf(diagnostics, "%s%s\n", what, error.c_str());
    std::fflush(diagnostics);
}

// The file chain: rolling file <- sanitiser <- background writer. Nothing when either the folder
// or the file cannot be created.
std::optional<log::BackgroundWriter::Started> open_log_file(const std::filesystem::path& folder,
                                                            std::FILE* diagnostics) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        report(diagnostics, "log dir create failed: ", platform::os_error(error.value()).text);
        return std::nullopt;
    }
    auto rolling = log::RollingFileWriter::create(folder, kFilePrefix, kFileSuffix, log::kRetainedLogFiles,
                                                  std::chrono::system_clock::now);
    if (!rolling) {
        report(diagnostics, "log file appender failed: ", rolling.error());
        return std::nullopt;
    }
    log::BackgroundWriterOptions options;
    options.capacity = log::kDesktopQueueLines;
    options.on_thread_start = [] { (void)platform::set_current_thread_name("vokta-log-writer"); };
    return log::BackgroundWriter::start(std::make_unique<SanitizingLogWriter>(std::move(*rolling)), std::move(options));
}

}  // namespace

LoggingSetup setup_logging(const AppPaths& paths, const platform::Environment& environment, std::FILE* diagnostics) {
    log::Config config;
    config.filter = log::LevelFilter::from_env_or(environment.get(log::kLevelEnvVar), log::kDesktopDefaultFilter);
    const auto no_color = environment.get("NO_COLOR");
    config.console.colors = !no_color || no_color->empty();
    config.console.stream = stdout;

    LoggingSetup setup;
    if (paths.log_folder) {
        if (auto started = open_log_file(*paths.log_folder, diagnostics)) {
            config.file = std::move(started->writer);
            setup.file_writer.emplace(std::move(started->guard));
        }
    }
    // A logger installed before (a test harness, say) stays; that is not an error.
    (void)log::install(std::move(config));
    return setup;
}

}  // namespace vokta::lib
