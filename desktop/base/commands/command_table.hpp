#pragma once
// The names of all commands the web app can call, in one place: which wing owns each and whether
// it answers inside the call or from a task. A command answers only once a module of its wing
// registers an entry for it (command_entries); the others are "not found".
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vokta::commands {

enum class CommandKind { Synchronous, Asynchronous };

// The wings of the desktop program, one per subsystem (the folders of desktop/), from the shell on
// top down to the base.
enum class Wing : std::uint8_t {
    Shell,
    Usb,
    Lan,
    Input,
    CursorLink,
    Diagnostics,
    Drivers,
    RuntimeEngine,
    Bridge,
    Account,
    Base,
};

// The wing's folder name: "shell", "cursor_link", ...
std::string_view wing_name(Wing wing) noexcept;

struct CommandName {
    std::string_view name;
    Wing owner;
    CommandKind kind;
};

inline constexpr std::size_t kCommandCount = 169;
inline constexpr std::size_t kShortestCommandName = 9;
inline constexpr std::size_t kLongestCommandName = 36;

// Sorted by name.
extern const std::array<CommandName, kCommandCount> kCommandTable;

// Exact, case-sensitive, allocation-free; null for anything else.
const CommandName* find_command_name(std::string_view name) noexcept;

}  // namespace vokta::commands
