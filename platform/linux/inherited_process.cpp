#include "platform/child_process.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/fault_injection.hpp"

extern "C" char** environ;

namespace vokta::platform {
namespace {

bool is_executable_file(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program's path: argv[0] itself when it names a path, else the first executable file of
// that name in an absolute PATH entry; a relative entry would make the current folder decide.
Result<std::string> locate(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* search = std::getenv("PATH");
    std::string_view entries = search != nullptr ? search : "";
    while (true) {
        const auto colon = entries.find(':');
        const std::string_view entry = entries.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') {
            std::string candidate(entry);
            candidate += '/';
            candidate += program;
            if (is_executable_file(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) break;
        entries.remove_prefix(colon + 1);
    }
    return std::unexpected(os_error(ENOENT));
}

}  // namespace

Result<ProcessExit> run_with_inherited_streams(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) return std::unexpected(os_error(EINVAL));
    for (const auto& argument : argv) {
        if (argument.find('\0') != std::string::npos) return std::unexpected(os_error(EINVAL));
    }
    if (const auto fault = injected_fault(FaultOp::ProcessSpawn)) return std::unexpected(os_error(*fault));
    auto path = locate(argv.front());
    if (!path) return std::unexpected(path.error());

    std::vector<std::string> arguments(argv);
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (auto& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    // Signals as a fresh program has them, whatever this process blocks or ignores.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t no_signals;
    sigset_t all_signals;
    sigemptyset(&no_signals);
    sigfillset(&all_signals);
    ::posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    ::posix_spawnattr_setsigmask(&attributes, &no_signals);
    ::posix_spawnattr_setsigdefault(&attributes, &all_signals);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path->c_str(), nullptr, &attributes, pointers.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (rc != 0) return std::unexpected(os_error(rc));

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(last_os_error());
    }
    ProcessExit exit;
    if (WIFEXITED(status)) exit.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
    return exit;
}

}  // namespace vokta::platform
