#pragma once
// Running a helper program to completion and collecting what it printed. The program is given
// as an argument vector, never as a shell command line, so no argument is ever re-parsed.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace vokta::platform {

struct ProcessSpec {
    // argv[0] is the program: a path when it holds a '/', else looked up on this process's PATH.
    std::vector<std::string> argv{};
    // The child's working folder; this process's when unset.
    std::optional<std::filesystem::path> cwd{};
    // Set in the child on top of this process's environment (an existing name is overridden).
    std::map<std::string, std::string> environment{};
    // Written to the child's standard input, which is then closed; /dev/null when unset.
    std::optional<std::string> stdin_text{};
    // When it passes, the child and everything it started in its process group are killed.
    std::optional<std::chrono::milliseconds> timeout{};
};

struct ProcessOutcome {
    std::optional<int> exit_code{};  // when it exited
    std::optional<int> signal{};     // when a signal ended it (the kill after a time-out included)
    bool timed_out = false;
    std::string stdout_text{};  // everything read, also after a time-out
    std::string stderr_text{};
};

// Runs the program and waits for it to end, reading both of its outputs as they come (so a child
// that prints a lot never stalls). An Error means it could not be started (e.g. "No such file or
// directory (os error 2)") or the wait on it failed; the child is never left behind unreaped.
Result<ProcessOutcome> run_process(const ProcessSpec& request);

}  // namespace vokta::platform
