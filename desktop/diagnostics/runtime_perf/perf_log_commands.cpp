#include "desktop/diagnostics/runtime_perf/perf_log_commands.hpp"

#include <string>

#include "desktop/diagnostics/runtime_perf/perf_log.hpp"

namespace vokta::runtime_perf {

namespace {

// The line goes in as the web app wrote it; the answer is the file's path.
template <class Log>
commands::CommandOutcome append_command(const commands::CommandContext& context) {
    auto line = commands::json_arg<std::string>(context, "line");
    if (!line) return std::unexpected(line.error());
    auto log = commands::state_arg<Log>(context, "sink");
    if (!log) return std::unexpected(log.error());
    auto appended = (*log)->append_line(*line);
    if (!appended) return std::unexpected(json::Value(std::move(appended.error())));
    return json::Value(std::move(*appended));
}

constexpr auto kEntries = commands::sorted_entries({
    {"aiming_debug_log", commands::CommandKind::Asynchronous, &append_command<AimingDebugLog>},
    {"runtime_perf_log", commands::CommandKind::Asynchronous, &append_command<RuntimePerfLog>},
});

}  // namespace

commands::CommandEntries perf_log_command_entries() { return {commands::Wing::Diagnostics, kEntries}; }

}  // namespace vokta::runtime_perf
