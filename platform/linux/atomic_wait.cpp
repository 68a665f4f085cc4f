#include "platform/atomic_wait.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include "platform/event_wait.hpp"

namespace vokta::platform {
namespace {

using std::chrono::steady_clock;

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the futex works on the word's own four bytes");

// glibc has no wrapper for the futex call.
long futex(const std::atomic<std::uint32_t>& word, int operation, std::uint32_t value, const timespec* timeout) {
    return ::syscall(SYS_futex, &word, operation, value, timeout, nullptr, 0);
}

timespec relative_timespec(steady_clock::duration left) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    return timespec{static_cast<std::time_t>(seconds.count()),
                    static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
}

}  // namespace

WordWait wait_on_word(const std::atomic<std::uint32_t>& word, std::uint32_t seen,
                      std::optional<std::chrono::nanoseconds> timeout) {
    std::optional<steady_clock::time_point> deadline;
    if (timeout && *timeout <= std::chrono::milliseconds(longest_timeout_ms)) {
        deadline = steady_clock::now() + std::chrono::milliseconds(timeout_ms_for(*timeout));
    }
    for (;;) {
        if (word.load(std::memory_order_acquire) != seen) return WordWait::Woken;
        timespec left{};
        if (deadline) {
            const auto remaining = *deadline - steady_clock::now();
            if (remaining <= steady_clock::duration::zero()) return WordWait::TimedOut;
            left = relative_timespec(remaining);
        }
        if (futex(word, FUTEX_WAIT_PRIVATE, seen, deadline ? &left : nullptr) == 0) return WordWait::Woken;
        switch (errno) {
            case EINTR: continue;  // a signal, not a wake: sleep on for what is left
            case ETIMEDOUT: return WordWait::TimedOut;
            default: return WordWait::Woken;  // EAGAIN: the word changed before the call slept
        }
    }
}

void wake_one(std::atomic<std::uint32_t>& word) { futex(word, FUTEX_WAKE_PRIVATE, 1, nullptr); }

void wake_all(std::atomic<std::uint32_t>& word) { futex(word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr); }

}  // namespace vokta::platform
