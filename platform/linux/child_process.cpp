#include "platform/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/fault_injection.hpp"
#include "platform/thread_name.hpp"
#include "platform/linux/descriptor.hpp"

extern "C" char** environ;

namespace vokta::platform {
namespace {

using linux_backend::UniqueFd;
using std::chrono::steady_clock;

template <class T>
Result<T> failure(int code) {
    return std::unexpected(os_error(code));
}

struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

Result<Pipe> make_pipe() {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        return std::unexpected(last_os_error());
    }
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// "NAME=value" strings: this process's environment with the requested variables laid over it.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!overrides.contains(std::string(text.substr(0, text.find('='))))) {
            entries.emplace_back(text);
        }
    }
    for (const auto& [name, value] : overrides) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// The NULL-terminated pointer array exec wants; it points into `strings`.
std::vector<char*> c_array(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

bool holds_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

bool valid_request(const ProcessSpec& request) {
    return !request.argv.empty() && !request.argv.front().empty() && std::ranges::none_of(request.argv, holds_nul) &&
           std::ranges::none_of(request.environment, [](const auto& variable) {
               return variable.first.empty() || variable.first.find('=') != std::string::npos ||
                      holds_nul(variable.first) || holds_nul(variable.second);
           });
}

int poll_timeout_ms(std::optional<steady_clock::time_point> deadline) {
    if (!deadline) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - steady_clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

// How often a child's end is looked for when the kernel offers no pidfd to wait on.
constexpr int reap_poll_ms = 10;

// The spawned child, killed with its process group and reaped unless reaped already.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        if (!reaped_) {
            kill_group();
            reap(0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] bool reaped() const { return reaped_; }
    [[nodiscard]] int status() const { return status_; }

    void kill_group() const {
        ::kill(-pid_, SIGKILL);
        // It may have left the group (setsid); then kill it by itself.
        ::kill(pid_, SIGKILL);
    }

    // Waits at most `limit` for the end of a killed child, on its pidfd when there is one (else
    // -1). True once reaped.
    bool reap_within(std::chrono::milliseconds limit, int exit_fd) {
        if (injected_fault(FaultOp::ProcessReap)) {
            return false;
        }
        const auto deadline = steady_clock::now() + limit;
        while (!reap(WNOHANG)) {
            const int left = poll_timeout_ms(deadline);
            if (left == 0) {
                return false;
            }
            pollfd end{exit_fd, POLLIN, 0};
            ::poll(&end, 1, exit_fd >= 0 ? left : std::min(left, reap_poll_ms));
        }
        return true;
    }

    // Leaves a child that does not end to a detached thread that reaps it whenever it does.
    void abandon() {
        std::thread([pid = pid_] {
            (void)set_current_thread_name("vokta-reaper");
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        reaped_ = true;
        abandoned_ = true;
    }
    [[nodiscard]] bool abandoned() const { return abandoned_; }

    // True once reaped. `flags` is 0 to block or WNOHANG to look only.
    bool reap(int flags) {
        while (!reaped_) {
            const pid_t got = ::waitpid(pid_, &status_, flags);
            if (got == pid_) {
                reaped_ = true;
            } else if (got == 0 || errno != EINTR) {
                // ECHILD (reaped by someone else's wait) leaves nothing to wait for.
                reaped_ = got < 0 && errno == ECHILD;
                break;
            }
        }
        return reaped_;
    }

private:
    pid_t pid_;
    bool reaped_ = false;
    bool abandoned_ = false;
    int status_ = 0;
};

// Blocks SIGPIPE on this thread while stdin is fed, so a child that stops reading turns a write
// into EPIPE instead of killing this process.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigemptyset(&pipe_set_);
        sigaddset(&pipe_set_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        ::sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &pipe_set_, &previous_);
    }
    ~SigpipeBlock() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

    // Takes back the SIGPIPE our own EPIPE write raised, so it is not delivered later.
    void discard_raised() {
        if (was_pending_) {
            return;
        }
        const timespec no_wait{};
        while (::sigtimedwait(&pipe_set_, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }

private:
    sigset_t pipe_set_{};
    sigset_t previous_{};
    bool was_pending_ = false;
};

// Where one stream's output goes: the caller's handler, else the outcome's text.
class OutputSink {
public:
    OutputSink(const OutputHandler& handler, OutputStream stream, std::string& text)
        : handler_(handler), stream_(stream), text_(text) {}
    void put(std::string_view chunk) const {
        if (handler_) {
            handler_(stream_, chunk);
        } else {
            text_.append(chunk);
        }
    }

private:
    const OutputHandler& handler_;
    OutputStream stream_;
    std::string& text_;
};

// Hands on what the pipe holds now. Closes it at end of file or on a read error.
void drain(UniqueFd& pipe, const OutputSink& into) {
    std::array<char, 65536> buffer{};
    while (pipe.valid()) {
        const ssize_t got = ::read(pipe.get(), buffer.data(), buffer.size());
        if (got > 0) {
            into.put(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && errno == EAGAIN) {
            return;
        } else {
            pipe.reset();
        }
    }
}

// Writes as much of the rest of `text` as the pipe takes; closes it when done or refused.
void feed(UniqueFd& pipe, std::string_view text, std::size_t& written, SigpipeBlock& sigpipe) {
    while (pipe.valid() && written < text.size()) {
        const std::size_t chunk = std::min<std::size_t>(text.size() - written, 65536);
        const ssize_t put = ::write(pipe.get(), text.data() + written, chunk);
        if (put >= 0) {
            written += static_cast<std::size_t>(put);
        } else if (errno == EAGAIN) {
            return;
        } else if (errno != EINTR) {
            // The child closed its input (EPIPE) or the pipe broke; the rest is not wanted.
            if (errno == EPIPE) {
                sigpipe.discard_raised();
            }
            pipe.reset();
        }
    }
    pipe.reset();
}


struct Streams {
    UniqueFd in;
    UniqueFd out;
    UniqueFd err;
};

// Starts the child with its standard streams on new pipes (stdin on /dev/null without text,
// unless it keeps ours).
Result<std::pair<pid_t, Streams>> spawn(const ProcessSpec& request) {
    auto out = make_pipe();
    if (!out) {
        return std::unexpected(out.error());
    }
    auto err = make_pipe();
    if (!err) {
        return std::unexpected(err.error());
    }
    auto in = request.stdin_text ? make_pipe() : Result<Pipe>(Pipe{});
    if (!in) {
        return std::unexpected(in.error());
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    if (request.stdin_text) {
        ::posix_spawn_file_actions_adddup2(&actions, in->read_end.get(), STDIN_FILENO);
    } else if (!request.inherit_stdin) {
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    ::posix_spawn_file_actions_adddup2(&actions, out->write_end.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, err->write_end.get(), STDERR_FILENO);
    if (request.cwd) {
        ::posix_spawn_file_actions_addchdir_np(&actions, request.cwd->c_str());
    }
    // Its own process group, so a kill reaches what it starts; signals as a fresh program has them.
    sigset_t no_signals;
    sigset_t all_signals;
    sigemptyset(&no_signals);
    sigfillset(&all_signals);
    const short group_flag = request.in_caller_group ? 0 : POSIX_SPAWN_SETPGROUP;
    ::posix_spawnattr_setflags(&attributes,
                               static_cast<short>(group_flag | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setsigmask(&attributes, &no_signals);
    ::posix_spawnattr_setsigdefault(&attributes, &all_signals);

    std::vector<std::string> arguments(request.argv);
    std::vector<std::string> environment = child_environment(request.environment);
    const auto argv = c_array(arguments);
    const auto envp = c_array(environment);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        return failure<std::pair<pid_t, Streams>>(rc);
    }
    return std::pair{pid, Streams{std::move(in->write_end), std::move(out->read_end), std::move(err->read_end)}};
}

}  // namespace

Result<std::shared_ptr<ProcessCancel>> ProcessCancel::create() {
    auto wake = create_wake_event();
    if (!wake) {
        return std::unexpected(wake.error());
    }
    return std::make_shared<ProcessCancel>(std::move(*wake));
}

void ProcessCancel::request() {
    requested_.store(true, std::memory_order_release);
    // The flag is what counts; the wake only cuts a wait short, and the event is never consumed.
    (void)wake_->signal();
}

std::expected<ProcessOutcome, ProcessFailure> run_process_steps(const ProcessSpec& request) {
    const auto not_started = [](Error error) {
        return std::unexpected(ProcessFailure{ProcessStep::Start, std::move(error)});
    };
    if (!valid_request(request)) {
        return not_started(os_error(EINVAL));
    }
    if (const auto fault = injected_fault(FaultOp::ProcessSpawn)) {
        return not_started(os_error(*fault));
    }
    if (request.cancel && request.cancel->requested()) {
        return ProcessOutcome{.cancelled = true};
    }
    std::optional<steady_clock::time_point> deadline;
    if (request.timeout) {
        deadline = steady_clock::now() + *request.timeout;
    }
    auto spawned = spawn(request);
    if (!spawned) {
        return not_started(spawned.error());
    }
    Child child(spawned->first);
    Streams& streams = spawned->second;
    for (const auto* fd : {&streams.in, &streams.out, &streams.err}) {
        if (fd->valid()) {
            set_nonblocking(fd->get());
        }
    }
    // Without a pidfd (old kernels) the child's end is looked for every few milliseconds.
    // (glibc 2.36 declares pidfd_open without C linkage, so the system call is made directly.)
    const UniqueFd exit_fd(static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0)));

    SigpipeBlock sigpipe;
    const std::string_view input = request.stdin_text ? std::string_view(*request.stdin_text) : std::string_view();
    std::size_t written = 0;
    ProcessOutcome outcome;
    const OutputSink out_sink(request.on_output, OutputStream::Stdout, outcome.stdout_text);
    const OutputSink err_sink(request.on_output, OutputStream::Stderr, outcome.stderr_text);
    const int cancel_fd = request.cancel ? linux_backend::fd_of(request.cancel->wake().native_handle()) : -1;

    while (streams.out.valid() || streams.err.valid() || !child.reaped()) {
        const bool cancelled = request.cancel && request.cancel->requested();
        if (cancelled || (deadline && steady_clock::now() >= *deadline)) {
            (cancelled ? outcome.cancelled : outcome.timed_out) = true;
            child.kill_group();
            if (!request.kill_wait) {
                child.reap(0);
            } else if (!child.reap_within(*request.kill_wait, exit_fd.valid() ? exit_fd.get() : -1)) {
                child.abandon();
            }
            drain(streams.out, out_sink);
            drain(streams.err, err_sink);
            break;
        }
        std::array<pollfd, 5> fds{};
        std::size_t count = 0;
        const auto watch = [&](const UniqueFd& fd, short events) {
            fds[count++] = pollfd{fd.valid() ? fd.get() : -1, events, 0};
        };
        watch(streams.out, POLLIN);
        watch(streams.err, POLLIN);
        watch(streams.in, POLLOUT);
        fds[count++] = pollfd{cancel_fd, POLLIN, 0};
        if (!child.reaped() && exit_fd.valid()) {
            watch(exit_fd, POLLIN);
        }
        int timeout = poll_timeout_ms(deadline);
        if (!child.reaped() && !exit_fd.valid()) {
            timeout = timeout < 0 ? reap_poll_ms : std::min(timeout, reap_poll_ms);
        }
        // poll skips negative descriptors, so closed streams keep their slots.
        if (::poll(fds.data(), count, timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(ProcessFailure{ProcessStep::Wait, last_os_error()});
        }
        if (fds[0].revents != 0) {
            drain(streams.out, out_sink);
        }
        if (fds[1].revents != 0) {
            drain(streams.err, err_sink);
        }
        if (fds[2].revents != 0) {
            feed(streams.in, input, written, sigpipe);
        }
        child.reap(WNOHANG);
    }

    if (child.abandoned()) {
        return outcome;
    }
    // The read ends are closed or drained; a reaped child's status says how it ended.
    if (WIFEXITED(child.status())) {
        outcome.exit_code = WEXITSTATUS(child.status());
    } else if (WIFSIGNALED(child.status())) {
        outcome.signal = WTERMSIG(child.status());
    }
    return outcome;
}

Result<ProcessOutcome> run_process(const ProcessSpec& request) {
    auto outcome = run_process_steps(request);
    if (!outcome) return std::unexpected(std::move(outcome.error().error));
    return std::move(*outcome);
}

}  // namespace vokta::platform
