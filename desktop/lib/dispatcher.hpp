#pragma once
// The one command handler of the window shell: finds a command's entry by exact name and runs
// it, inside the call (synchronous) or as a task on the asynchronous runtime, then answers.
#include <span>
#include <string_view>

#include "desktop/lib/async_runtime.hpp"
#include "desktop/lib/command_args.hpp"
#include "desktop/lib/command_table.hpp"

namespace vokta::lib {

using CommandBody = CommandOutcome (*)(const CommandContext&);

struct CommandEntry {
    std::string_view name;
    CommandKind kind;
    CommandBody body;
};

// The entries of the commands whose owners exist, sorted by name.
std::span<const CommandEntry> command_entries();

// Exact, allocation-free lookup in a sorted entry list.
const CommandEntry* find_entry(std::span<const CommandEntry> entries, std::string_view name) noexcept;

// Runs one entry and answers its call; a result that cannot be written answers "JSON error: ...".
void run_entry(const CommandEntry& entry, shell::AppHandle& app, const shell::CommandCall& call);

// False (the call untouched, unanswered) when no entry has the name. Asynchronous entries need an
// AsyncRuntime among the managed states.
bool dispatch(std::span<const CommandEntry> entries, shell::AppHandle& app, shell::CommandCall call);

// The handler the window shell is built with.
bool dispatch_command(shell::AppHandle& app, shell::CommandCall call);

}  // namespace vokta::lib
