#include "platform/wake_event.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/fault_injection.hpp"
#include "platform/linux/descriptor.hpp"

namespace vokta::platform {

using linux_backend::fd_of;

Result<std::shared_ptr<WakeEvent>> create_wake_event() {
    if (const auto fault = injected_fault(FaultOp::WakeEventCreate)) {
        return std::unexpected(os_error(*fault));
    }
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(last_os_error());
    }
    return std::make_shared<WakeEvent>(WakeEvent::Token{}, linux_backend::handle_of(fd));
}

WakeEvent::~WakeEvent() { linux_backend::UniqueFd closer(fd_of(handle_)); }

Result<void> WakeEvent::signal() {
    if (const auto fault = injected_fault(FaultOp::WakeEventSignal)) {
        return std::unexpected(os_error(*fault));
    }
    const std::uint64_t one = 1;
    for (;;) {
        if (::write(fd_of(handle_), &one, sizeof one) == static_cast<ssize_t>(sizeof one)) {
            return {};
        }
        // EAGAIN: the counter is at its ceiling, so the event is set already.
        if (errno == EAGAIN) {
            return {};
        }
        if (errno != EINTR) {
            return std::unexpected(last_os_error());
        }
    }
}

}  // namespace vokta::platform
