#pragma once
// `vokta-cli logcat`: the phone app's two log tags through adb, which writes straight to this
// console; the tool reads, filters and copies nothing.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/error_report.hpp"

namespace vokta::cli {

// The arguments after the program name of the clear run (only with --clear) and the read run.
std::optional<std::vector<std::string>> logcat_clear_arguments(const command::Logcat& logcat);
std::vector<std::string> logcat_read_arguments(const command::Logcat& logcat);

// "exit code: 1", "exit code: 0xc000013a" for a code negative as a signed 32-bit number, or
// "signal: 9" for a child a signal ended.
std::string exit_status_text(std::optional<int> exit_code, std::optional<int> signal);

// Runs adb from PATH on this process's standard streams, waiting for each run without a time-out.
std::expected<void, CliError> run_logcat(const command::Logcat& logcat);

}  // namespace vokta::cli
