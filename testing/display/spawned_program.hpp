#pragma once
// A program started by a test and left running while the test watches its output, then stopped
// with a termination signal the way a desktop session ends it.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/error.hpp"

namespace vokta::testing::display {

struct ProgramSpec {
    std::vector<std::string> argv;
    std::vector<std::string> environment;  // the whole environment, "NAME=value"
};

// A clean desktop session for the program under test: its home and XDG folders under `home`,
// the X display, no session or accessibility bus and no portal, the log filter; from this process
// the sanitizer settings and the variables named in `passed_on`, when set.
std::vector<std::string> session_environment(const std::filesystem::path& home, const std::string& display,
                                             const std::string& log_level,
                                             const std::vector<std::string>& passed_on = {});

class SpawnedProgram {
public:
    static platform::Result<std::unique_ptr<SpawnedProgram>> start(const ProgramSpec& spec);
    ~SpawnedProgram();  // kills a program that still runs
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    // Waits until standard output or error (together) holds the text; false at the deadline or
    // when the program ended without it.
    bool wait_for_output(std::string_view text, std::chrono::milliseconds timeout);
    std::string output() const;

    // The process id, for looking at the running program from outside.
    int pid() const { return pid_; }
    void terminate();  // SIGTERM
    // The exit code (128 + signal when killed by one); nothing when it still runs at the deadline.
    std::optional<int> wait(std::chrono::milliseconds timeout);

private:
    SpawnedProgram(int pid, int read_fd);
    void read_output();

    int pid_;
    int read_fd_;
    std::optional<int> exit_code_;
    mutable std::mutex mutex_;  // guards output_ and ended_
    std::condition_variable changed_;
    std::string output_;
    bool ended_ = false;
    std::thread reader_;
};

}  // namespace vokta::testing::display
