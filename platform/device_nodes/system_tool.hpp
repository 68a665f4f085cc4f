#pragma once
// Runs one of the system's own tools (pnputil.exe) from the system folder by absolute path,
// never through the program search: arguments as a vector, standard input empty, both outputs
// captured, in this process's group (so it dies with it), within a limit. Windows exit codes are
// 32 bits wide and reported whole.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace vokta::platform {

struct SystemToolRun {
    std::optional<int> exit_code;  // none when it did not exit by itself (the limit passed, a signal)
    bool timed_out = false;
    std::string stdout_text;
    std::string stderr_text;
};

// An Error when the tool cannot be started (no system folder, no such file).
Result<SystemToolRun> run_system_tool(std::string_view file_name, const std::vector<std::string>& args,
                                      std::chrono::milliseconds limit);

// In the Linux simulation a tool reports its whole Windows exit code by writing it, in decimal,
// to the file this variable names (an exit status there holds 8 bits only).
inline constexpr std::string_view simulated_exit_code_variable = "VOKTA_SIMULATED_EXIT_CODE_FILE";

}  // namespace vokta::platform
