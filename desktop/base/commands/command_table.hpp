#pragma once
// The names of all commands the web app can call, in one place: which subsystem owns each and
// whether it answers inside the call or from a task. A command answers only once its owner
// registers an entry for it (command_entries); the others are "not found".
#include <array>
#include <cstddef>
#include <string_view>

namespace vokta::commands {

enum class CommandKind { Synchronous, Asynchronous };

struct CommandName {
    std::string_view name;
    int subsystem;
    CommandKind kind;
};

inline constexpr std::size_t kCommandCount = 167;
inline constexpr std::size_t kShortestCommandName = 9;
inline constexpr std::size_t kLongestCommandName = 36;

// Sorted by name.
extern const std::array<CommandName, kCommandCount> kCommandTable;

// Exact, case-sensitive, allocation-free; null for anything else.
const CommandName* find_command_name(std::string_view name) noexcept;

}  // namespace vokta::commands
