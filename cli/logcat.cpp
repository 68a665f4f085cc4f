#include "cli/logcat.hpp"

#include <cstdint>
#include <iostream>

#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/child_process.hpp"

namespace vokta::cli {

namespace {

// "-s SERIAL" when a serial other than blanks was given; the serial goes on as typed.
std::vector<std::string> device_selection(const command::Logcat& logcat) {
    if (logcat.serial && !common::trim(*logcat.serial).empty()) return {"-s", *logcat.serial};
    return {};
}

std::expected<void, CliError> run_adb(std::vector<std::string> arguments, const std::string& start_failure,
                                      const std::string& exit_failure) {
    arguments.insert(arguments.begin(), "adb");
    std::cout << std::flush;
    const auto ended = platform::run_with_inherited_streams(arguments);
    if (!ended) return std::unexpected(CliError{start_failure, {ended.error().text}});
    if (ended->exit_code == 0) return {};
    return std::unexpected(CliError{exit_failure + exit_status_text(ended->exit_code, ended->signal), {}});
}

}  // namespace

std::optional<std::vector<std::string>> logcat_clear_arguments(const command::Logcat& logcat) {
    if (!logcat.clear) return std::nullopt;
    auto arguments = device_selection(logcat);
    arguments.insert(arguments.end(), {"logcat", "-c"});
    return arguments;
}

std::vector<std::string> logcat_read_arguments(const command::Logcat& logcat) {
    auto arguments = device_selection(logcat);
    arguments.insert(arguments.end(), {"logcat", "-v", "threadtime"});
    if (!logcat.follow) arguments.emplace_back("-d");
    arguments.insert(arguments.end(), {"VTRuzadiRaw:D", "DEZov:D", "*:S"});
    return arguments;
}

std::string exit_status_text(std::optional<int> exit_code, std::optional<int> signal) {
    if (exit_code) {
        if (*exit_code < 0) return fmt::format("exit code: {:#x}", static_cast<std::uint32_t>(*exit_code));
        return fmt::format("exit code: {}", *exit_code);
    }
    return fmt::format("signal: {}", signal.value_or(0));
}

std::expected<void, CliError> run_logcat(const command::Logcat& logcat) {
    if (const auto clear = logcat_clear_arguments(logcat)) {
        if (auto cleared = run_adb(*clear, "start adb logcat -c", "adb logcat -c failed with "); !cleared) {
            return cleared;
        }
    }
    return run_adb(logcat_read_arguments(logcat), "start adb logcat", "adb logcat failed with ");
}

}  // namespace vokta::cli
