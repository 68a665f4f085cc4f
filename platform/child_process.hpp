#pragma once
// Running a helper program to completion, collecting what it printed or handing it on as it
// comes. The program is given as an argument vector, never as a shell command line, so no
// argument is ever re-parsed.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/wake_event.hpp"

namespace vokta::platform {

enum class OutputStream : std::uint8_t { Stdout, Stderr };

// Receives the child's output in pieces as they are read, on the thread that runs the child; the
// pieces of one stream come in order and may split a line anywhere.
using OutputHandler = std::function<void(OutputStream stream, std::string_view chunk)>;

// Ends runs from another thread: once requested, a run that uses it kills its child with the
// child's process group and returns, and a run that has not started yet starts no child.
class ProcessCancel {
public:
    // Fails only when the wake-up object cannot be made.
    static Result<std::shared_ptr<ProcessCancel>> create();
    explicit ProcessCancel(std::shared_ptr<WakeEvent> wake) : wake_(std::move(wake)) {}

    // Safe from any thread, any number of times.
    void request();
    [[nodiscard]] bool requested() const { return requested_.load(std::memory_order_acquire); }
    // For the backend's wait: it is set from the first request on.
    [[nodiscard]] const WakeEvent& wake() const { return *wake_; }

private:
    std::shared_ptr<WakeEvent> wake_;
    std::atomic<bool> requested_{false};
};

struct ProcessSpec {
    // argv[0] is the program: a path when it holds a '/', else looked up on this process's PATH.
    std::vector<std::string> argv{};
    // The child's working folder; this process's when unset.
    std::optional<std::filesystem::path> cwd{};
    // Set in the child on top of this process's environment (an existing name is overridden).
    std::map<std::string, std::string> environment{};
    // Written to the child's standard input, which is then closed; /dev/null when unset.
    std::optional<std::string> stdin_text{};
    // Without stdin_text, the child reads this process's standard input instead of /dev/null.
    bool inherit_stdin = false;
    // When it passes, the child and everything it started in its process group are killed.
    std::optional<std::chrono::milliseconds> timeout{};
    // How long a child killed for a time-out or a cancel is waited for (unbounded when unset).
    // Past it the run returns without an exit status and the child is reaped in the background.
    std::optional<std::chrono::milliseconds> kill_wait{};
    // When set, the output goes here as it comes and the outcome's texts stay empty.
    OutputHandler on_output{};
    // When set, a request on it ends the run early.
    std::shared_ptr<const ProcessCancel> cancel{};
    // The child stays in this process's group instead of one of its own, so that it dies with
    // this process when someone kills that group; a time-out or cancel then kills it alone.
    bool in_caller_group = false;
};

struct ProcessOutcome {
    // Both unset when a killed child did not end within the kill wait.
    std::optional<int> exit_code{};  // when it exited
    std::optional<int> signal{};     // when a signal ended it (the kill after a time-out included)
    bool timed_out = false;
    bool cancelled = false;     // ended (or never started) by a cancel request
    std::string stdout_text{};  // everything read, also after a time-out or a cancel
    std::string stderr_text{};
};

// Runs the program and waits for it to end, reading both of its outputs as they come (so a child
// that prints a lot never stalls), also after a handler has lost interest in them. An Error means it could not be started (e.g. "No such file or
// directory (os error 2)") or the wait on it failed; the child is never left behind unreaped.
Result<ProcessOutcome> run_process(const ProcessSpec& request);

// The same, telling a program that could not be started from a wait on it that failed.
enum class ProcessStep : std::uint8_t { Start, Wait };
struct ProcessFailure {
    ProcessStep step = ProcessStep::Start;
    Error error;
};
std::expected<ProcessOutcome, ProcessFailure> run_process_steps(const ProcessSpec& request);

// How a program run on the caller's own standard streams ended.
struct ProcessExit {
    std::optional<int> exit_code{};  // when it exited
    std::optional<int> signal{};  // when a signal ended it
};

// Runs the program on this process's standard input, output and error, in this process's group
// (an interrupt from the console ends both), and waits for it without a time-out. argv[0] holding
// no '/' is looked up on PATH, whose empty and relative entries are skipped. An Error means it
// could not be found or started, or the wait on it failed.
Result<ProcessExit> run_with_inherited_streams(const std::vector<std::string>& argv);

}  // namespace vokta::platform
