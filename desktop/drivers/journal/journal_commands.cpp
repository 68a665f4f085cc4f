#include "desktop/drivers/journal/journal_commands.hpp"

#include "common/json/decode.hpp"
#include "desktop/drivers/journal/driver_journal.hpp"
#include "desktop/drivers/journal/journal_export.hpp"
#include "vokta_version.hpp"

namespace vokta::journal {

using commands::CommandContext;
using commands::CommandOutcome;
using commands::json_arg;
using commands::state_arg;

namespace {

constexpr std::string_view kStateKey = "state";

CommandOutcome diagnostics_journal_command(const CommandContext& context) {
    auto args = json_arg<JournalArgs>(context, "args");
    if (!args) return std::unexpected(args.error());
    auto journal = state_arg<DriverJournal>(context, kStateKey);
    if (!journal) return std::unexpected(journal.error());
    json::Value entries = json::Value::array();
    for (const auto& entry : read_journal(**journal, args->limit)) {
        entries.push_back(journal_value(entry));
    }
    return entries;
}

CommandOutcome diagnostics_export_command(const CommandContext& context) {
    auto journal = state_arg<DriverJournal>(context, kStateKey);
    if (!journal) return std::unexpected(journal.error());
    auto exported = export_journal(**journal, vokta::kVersion);
    if (!exported) return std::unexpected(json::Value(exported.error()));
    return json::encode(*exported);
}

constexpr auto kJournalEntries = commands::sorted_entries({
    {"diagnostics_export", commands::CommandKind::Synchronous, &diagnostics_export_command},
    {"diagnostics_journal", commands::CommandKind::Synchronous, &diagnostics_journal_command},
});

}  // namespace

commands::CommandEntries journal_command_entries() { return {commands::Wing::Drivers, kJournalEntries}; }

}  // namespace vokta::journal
