#include "testing/display/xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace vokta::testing::display {
namespace {

void stop(int pid) {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace

platform::Result<XvfbDisplay> XvfbDisplay::start(std::chrono::milliseconds timeout) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return std::unexpected(platform::last_os_error());
    }
    const std::string fd_text = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb",         "-displayfd", fd_text, "-screen", "0",
                                     "1920x1080x24", "-nolisten",  "tcp",   "-noreset"};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The test's preload libraries (a sanitizer runtime, umockdev's) are not the server's: under
    // a sanitizer's leak check the keymap compiler it starts would fail, and the server with it.
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string_view(*entry).starts_with("LD_PRELOAD=")) continue;
        environment.push_back(*entry);
    }
    environment.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return std::unexpected(platform::os_error(spawned));
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        pollfd watch{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&watch, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[32];
        const auto got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        number.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        stop(pid);
        return std::unexpected(platform::Error{0, "Xvfb did not report a display number"});
    }
    number.erase(number.find('\n'));
    return XvfbDisplay(pid, ":" + number);
}

XvfbDisplay::XvfbDisplay(XvfbDisplay&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), name_(std::move(other.name_)) {}

XvfbDisplay::~XvfbDisplay() { stop(pid_); }

void use_for_gtk(const XvfbDisplay& display) {
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
}

}  // namespace vokta::testing::display
