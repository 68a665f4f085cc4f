#include "platform/precise_timer.hpp"

#include <sys/timerfd.h>
#include <time.h>

#include "platform/fault_injection.hpp"
#include "platform/linux/descriptor.hpp"

namespace vokta::platform {
namespace {

using linux_backend::fd_of;

Result<void> set_timer(NativeHandle handle, std::chrono::nanoseconds after) {
    itimerspec setting{};
    setting.it_value.tv_sec = static_cast<time_t>(after.count() / 1'000'000'000);
    setting.it_value.tv_nsec = static_cast<long>(after.count() % 1'000'000'000);
    if (::timerfd_settime(fd_of(handle), 0, &setting, nullptr) != 0) {
        return std::unexpected(last_os_error());
    }
    return {};
}

}  // namespace

Result<std::unique_ptr<PreciseTimer>> create_precise_timer() {
    if (const auto fault = injected_fault(FaultOp::TimerCreate)) {
        return std::unexpected(os_error(*fault));
    }
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(last_os_error());
    }
    return std::make_unique<PreciseTimer>(PreciseTimer::Token{}, linux_backend::handle_of(fd));
}

PreciseTimer::~PreciseTimer() { linux_backend::UniqueFd closer(fd_of(handle_)); }

std::chrono::nanoseconds PreciseTimer::unit() { return std::chrono::nanoseconds(1); }

Result<void> PreciseTimer::arm_after(std::chrono::nanoseconds after) {
    if (const auto fault = injected_fault(FaultOp::TimerArm)) {
        return std::unexpected(os_error(*fault));
    }
    // An all-zero value would disarm the timer instead of firing it.
    return set_timer(handle_, after > std::chrono::nanoseconds::zero() ? after : std::chrono::nanoseconds(1));
}

Result<void> PreciseTimer::cancel() { return set_timer(handle_, std::chrono::nanoseconds::zero()); }

}  // namespace vokta::platform
