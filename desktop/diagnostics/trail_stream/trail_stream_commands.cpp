#include "desktop/diagnostics/trail_stream/trail_stream_commands.hpp"

#include <nlohmann/json.hpp>

#include "desktop/diagnostics/runtime_perf/perf_log.hpp"
#include "desktop/diagnostics/trail_stream/trail_server.hpp"

namespace vokta::trail_stream {

namespace {

using commands::CommandContext;
using commands::CommandOutcome;

CommandOutcome runtime_engine_trail_stream_command(const CommandContext& context) {
    // The sender's perf lines go to the runtime-perf log when the application keeps one.
    PerfAppend append;
    if (auto log = context.app.state().get<runtime_perf::RuntimePerfLog>()) {
        append = [log](std::string_view line) { return log->append_line(line); };
    }
    auto found = endpoint(append);
    if (!found) {
        return std::unexpected(json::Value(found.error()));
    }
    json::Value answer = json::Value::object();
    answer["url"] = found->url;
    answer["token"] = found->token;
    return answer;
}

constexpr auto kTrailStreamEntries = commands::sorted_entries({
    {"runtime_engine_trail_stream", commands::CommandKind::Synchronous, &runtime_engine_trail_stream_command},
});

}  // namespace

commands::CommandEntries trail_stream_command_entries() { return {commands::Wing::Diagnostics, kTrailStreamEntries}; }

}  // namespace vokta::trail_stream
