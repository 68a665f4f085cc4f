#pragma once
// The program's one command table: the entries every module exports, merged once and checked
// against the command names, and the handler the window shell is built with.
#include <expected>
#include <span>
#include <string>

#include "desktop/base/commands/dispatcher.hpp"

namespace vokta::lib {

// Every registered command, sorted by name; empty when the merge found a fault.
std::span<const commands::CommandEntry> command_entries();

// The merge's fault (a name registered twice, outside the table, of the wrong kind or from a
// module of another wing than its owner), which stops the start before the window opens.
std::expected<void, std::string> check_command_entries();

bool dispatch_command(platform::window_shell::AppHandle& app, platform::window_shell::CommandCall call);

}  // namespace vokta::lib
