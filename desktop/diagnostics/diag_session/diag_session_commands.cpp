#include "desktop/diagnostics/diag_session/diag_session_commands.hpp"

#include "common/json/decode.hpp"
#include "desktop/base/commands/command_args.hpp"
#include "desktop/diagnostics/diag_session/session_recorder.hpp"

namespace vokta::diag_session {

namespace {

using commands::CommandContext;
using commands::CommandOutcome;

// Never an error: without a recorder or a run the answer is null.
CommandOutcome diag_session_replay_command(const CommandContext& context) {
    const auto recorder = context.app.state().get<DiagSessionRecorder>();
    if (!recorder) {
        return json::Value(nullptr);
    }
    const std::optional<DiagReplay> replay = recorder->replay();
    return replay ? json::encode(*replay) : json::Value(nullptr);
}

constexpr auto kDiagSessionEntries = commands::sorted_entries({
    {"diag_session_replay", commands::CommandKind::Synchronous, &diag_session_replay_command},
});

}  // namespace

commands::CommandEntries diag_session_command_entries() { return {commands::Wing::Diagnostics, kDiagSessionEntries}; }

}  // namespace vokta::diag_session
