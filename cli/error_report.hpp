#pragma once
// The failure of a subcommand and its report on standard error.
#include <string>
#include <vector>

namespace vokta::cli {

struct CliError {
    std::string message;
    std::vector<std::string> causes;  // outermost first
};

// "Error: <message>\n", then, with causes, an empty line, "Caused by:" and the causes: a single
// one indented by four spaces, several numbered "    0: ".
std::string format_error_report(const CliError& error);

}  // namespace vokta::cli
