#pragma once
// What the desktop program answers on the console before it opens a window or starts a server:
// --help and --version print and end the run. Any other argument is left as it is today.
#include <optional>
#include <string>
#include <vector>

#include "common/command_line/parser_exit.hpp"

namespace vokta::lib {

// The run's end when the arguments ask the console something (exit code 0, text on standard
// output); none when the program is to start as usual.
std::optional<common::ParserExit> console_answer(const std::vector<std::string>& args);

}  // namespace vokta::lib
