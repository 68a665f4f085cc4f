#include "testing/display/spawned_program.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/environment.hpp"

namespace vokta::testing::display {
namespace {

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

}  // namespace

std::vector<std::string> session_environment(const std::filesystem::path& home, const std::string& display,
                                             const std::string& log_level, const std::vector<std::string>& passed_on) {
    std::vector<std::string> variables = {
        "PATH=/usr/bin:/bin", "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
        "XDG_DATA_HOME=" + (home / ".local/share").string(), "XDG_CACHE_HOME=" + (home / ".cache").string(),
        "XDG_STATE_HOME=" + (home / ".local/state").string(), "TMPDIR=" + home.string(), "DISPLAY=" + display,
        "GDK_BACKEND=x11", "NO_AT_BRIDGE=1", "NO_COLOR=1", "GTK_USE_PORTAL=0",
        // No session bus: the credential store falls back to memory at once.
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/vokta-test-bus", "SPDLOG_LEVEL=" + log_level};
    std::vector<std::string> names = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};
    names.insert(names.end(), passed_on.begin(), passed_on.end());
    for (const std::string& name : names) {
        if (auto value = platform::env()->get(name)) variables.push_back(name + "=" + *value);
    }
    return variables;
}

platform::Result<std::unique_ptr<SpawnedProgram>> SpawnedProgram::start(const ProgramSpec& spec) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::unexpected(platform::last_os_error());
    }
    auto args = spec.argv;
    auto environment = spec.environment;
    auto argv = pointers(args);
    auto envp = pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return std::unexpected(platform::os_error(spawned));
    }
    return std::unique_ptr<SpawnedProgram>(new SpawnedProgram(pid, fds[0]));
}

SpawnedProgram::SpawnedProgram(int pid, int read_fd)
    : pid_(pid), read_fd_(read_fd), reader_([this] { read_output(); }) {}

SpawnedProgram::~SpawnedProgram() {
    if (!exit_code_) {
        ::kill(pid_, SIGKILL);
        (void)wait(std::chrono::seconds(30));
    }
    reader_.join();
    ::close(read_fd_);
}

void SpawnedProgram::read_output() {
    char buffer[4096];
    for (;;) {
        const auto got = ::read(read_fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        const std::scoped_lock lock(mutex_);
        if (got <= 0) {
            ended_ = true;
            changed_.notify_all();
            return;
        }
        output_.append(buffer, static_cast<std::size_t>(got));
        changed_.notify_all();
    }
}

bool SpawnedProgram::wait_for_output(std::string_view text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return output_.find(text) != std::string::npos || ended_; }) &&
           output_.find(text) != std::string::npos;
}

std::string SpawnedProgram::output() const {
    const std::scoped_lock lock(mutex_);
    return output_;
}

void SpawnedProgram::terminate() {
    if (!exit_code_) {
        ::kill(pid_, SIGTERM);
    }
}

std::optional<int> SpawnedProgram::wait(std::chrono::milliseconds timeout) {
    if (exit_code_) {
        return exit_code_;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exit_code_;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        // No child-exit descriptor to wait on portably: poll the status at a short interval.
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
}

}  // namespace vokta::testing::display
