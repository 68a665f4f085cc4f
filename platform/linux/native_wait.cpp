#include "platform/native_wait.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <span>
#include <string>

#include "platform/fault_injection.hpp"
#include "platform/linux/descriptor.hpp"

namespace vokta::platform {
namespace {

using linux_backend::fd_of;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

Error wait_failed(int code) {
    Error error = os_error(code);
    error.text = "WAIT_FAILED: " + error.text;
    return error;
}

Error unexpected_result(short revents) {
    std::array<char, 8> hex{};
    const auto end = std::to_chars(hex.begin(), hex.end(), static_cast<unsigned short>(revents), 16).ptr;
    return Error{0, "unexpected wait result 0x" + std::string(hex.begin(), end)};
}

// One poll call, with the fault seam in front of it. Returns the ready count, or -1 with errno.
int poll_once(std::span<pollfd> fds, int timeout_ms) {
    if (const auto fault = injected_fault(FaultOp::Wait)) {
        errno = *fault;
        return -1;
    }
    return ::poll(fds.data(), fds.size(), timeout_ms);
}

// Reads the 8-byte counter of an eventfd or timerfd, resetting it. False when it was not set
// after all (another reader got there first).
Result<bool> consume(int fd) {
    std::uint64_t count = 0;
    for (;;) {
        if (::read(fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count)) {
            return true;
        }
        if (errno == EAGAIN) {
            return false;
        }
        if (errno != EINTR) {
            return std::unexpected(wait_failed(errno));
        }
    }
}

// Ready for reading and nothing else: anything besides POLLIN means the descriptor is broken.
std::optional<Error> check_readiness(const pollfd& fd) {
    if ((fd.revents & ~POLLIN) != 0) {
        return unexpected_result(fd.revents);
    }
    return std::nullopt;
}

}  // namespace

Result<NativeWaitResult> wait_for_event(const WakeEvent& event, std::optional<std::uint32_t> timeout_ms) {
    std::optional<steady_clock::time_point> end;
    if (timeout_ms) {
        end = steady_clock::now() + milliseconds(*timeout_ms);
    }
    std::array<pollfd, 1> fds{{{fd_of(event.native_handle()), POLLIN, 0}}};
    for (;;) {
        // Even a spent time-out looks at the event once before reporting the time-out.
        int slice = -1;
        bool last_look = false;
        if (end) {
            const auto left = *end - steady_clock::now();
            last_look = left <= steady_clock::duration::zero();
            slice = last_look ? 0 : linux_backend::poll_timeout_ms(left);
        }
        fds[0].revents = 0;
        const int ready = poll_once(fds, slice);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(wait_failed(errno));
        }
        if (ready == 0) {
            if (last_look) {
                return NativeWaitResult::TimedOut;
            }
            continue;
        }
        if (auto error = check_readiness(fds[0])) {
            return std::unexpected(std::move(*error));
        }
        const auto consumed = consume(fds[0].fd);
        if (!consumed) {
            return std::unexpected(consumed.error());
        }
        if (*consumed) {
            return NativeWaitResult::Event;
        }
    }
}

Result<NativeWaitResult> wait_for_event_or_timer(const WakeEvent& event, const PreciseTimer& timer) {
    std::array<pollfd, 2> fds{{{fd_of(event.native_handle()), POLLIN, 0}, {fd_of(timer.native_handle()), POLLIN, 0}}};
    for (;;) {
        fds[0].revents = 0;
        fds[1].revents = 0;
        const int ready = poll_once(fds, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(wait_failed(errno));
        }
        for (const auto& fd : fds) {
            if (auto error = check_readiness(fd)) {
                return std::unexpected(std::move(*error));
            }
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            const auto consumed = consume(fds[i].fd);
            if (!consumed) {
                return std::unexpected(consumed.error());
            }
            if (*consumed) {
                return i == 0 ? NativeWaitResult::Event : NativeWaitResult::Timer;
            }
        }
    }
}

}  // namespace vokta::platform
