#pragma once
// The one command handler of the window shell: finds a command's entry by exact name and runs
// it, inside the call (synchronous) or as a task on the asynchronous runtime, then answers.
// Each module exports the entries of its own commands; the program merges them once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/base/commands/async_runtime.hpp"
#include "desktop/base/commands/command_args.hpp"
#include "desktop/base/commands/command_table.hpp"

namespace vokta::commands {

using CommandBody = CommandOutcome (*)(const CommandContext&);

// Whether the web app shows the command's failures to the user. Those failures are logged as
// well (command and error code, never the error's text), so the log explains what the window
// showed; the others are routine answers the web app handles itself.
enum class FailureShown : std::uint8_t { No, ToUser };

struct CommandEntry {
    std::string_view name;
    CommandKind kind;
    CommandBody body;
    FailureShown failure_shown = FailureShown::No;
};

// One module's entries, sorted by name, with the wing the module sits in: a unit of the merged
// table. The entries alone serve a lookup or a dispatch of their own.
struct CommandEntries {
    Wing wing;
    std::span<const CommandEntry> entries;

    operator std::span<const CommandEntry>() const noexcept { return entries; }
};

// A module's entry list as a constant; a list out of name order does not compile.
template <std::size_t N>
consteval std::array<CommandEntry, N> sorted_entries(const CommandEntry (&entries)[N]) {
    std::array<CommandEntry, N> sorted{};
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0 && !(entries[i - 1].name < entries[i].name)) {
            throw "command entries out of name order";
        }
        sorted[i] = entries[i];
    }
    return sorted;
}

// The modules' entries as one table sorted by name, or the first fault: a name registered
// twice, a name outside the command table, a kind other than the table's, or a module of another
// wing than the table's owner.
std::expected<std::vector<CommandEntry>, std::string> merge_entries(std::initializer_list<CommandEntries> modules);

// Exact, allocation-free lookup in a sorted entry list.
const CommandEntry* find_entry(std::span<const CommandEntry> entries, std::string_view name) noexcept;

// Runs one entry and answers its call; a result that cannot be written answers "JSON error: ...".
// An error answer of an entry whose failures are shown to the user is logged once at WARN.
void run_entry(const CommandEntry& entry, shell::AppHandle& app, const shell::CommandCall& call);

// False (the call untouched, unanswered) when no entry has the name. Asynchronous entries need an
// AsyncRuntime among the managed states.
bool dispatch(std::span<const CommandEntry> entries, shell::AppHandle& app, shell::CommandCall call);

}  // namespace vokta::commands
