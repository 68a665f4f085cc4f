#include "platform/serial_port.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <utility>

#include "platform/fault_injection.hpp"
#include "platform/linux/descriptor.hpp"
#include "platform/linux/serial_line_settings.hpp"
#include "platform/wake_event.hpp"

namespace vokta::platform {
namespace {

using linux_backend::fd_of;
using linux_backend::UniqueFd;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::unexpected<Error> serial_failure(int code) { return std::unexpected(os_error(code)); }

steady_clock::time_point deadline_after(milliseconds timeout) {
    const auto now = steady_clock::now();
    const auto room = std::chrono::duration_cast<milliseconds>(steady_clock::time_point::max() - now);
    return timeout >= room ? steady_clock::time_point::max() : now + timeout;
}

// One direction of traffic, as far as cancelling it goes.
struct Direction {
    std::shared_ptr<WakeEvent> cancel_event;
    bool busy = false;       // a call is in progress
    bool cancelled = false;  // cancel() has set the event for that call
};

enum class Readiness : std::uint8_t { Ready, HungUp, TimedOut, Cancelled };

class TtySerialPort final : public SerialPort {
public:
    TtySerialPort(UniqueFd fd, std::shared_ptr<WakeEvent> read_cancel, std::shared_ptr<WakeEvent> write_cancel)
        : fd_(std::move(fd)) {
        reading_.cancel_event = std::move(read_cancel);
        writing_.cancel_event = std::move(write_cancel);
    }

    // Other openers of the device are let in again even while this process keeps another
    // descriptor of it.
    ~TtySerialPort() override { ::ioctl(fd_.get(), TIOCNXCL); }

    TtySerialPort(const TtySerialPort&) = delete;
    TtySerialPort& operator=(const TtySerialPort&) = delete;

    [[nodiscard]] int fd() const { return fd_.get(); }

    Result<std::size_t> read(std::span<std::uint8_t> buffer, milliseconds timeout) override {
        if (const auto fault = injected_fault(FaultOp::SerialRead)) return serial_failure(*fault);
        if (buffer.empty()) return 0;
        const InProgress call(*this, reading_);
        const auto deadline = deadline_after(timeout);
        for (bool hung_up = false;;) {
            const ssize_t got = ::read(fd_.get(), buffer.data(), buffer.size());
            if (got > 0) return static_cast<std::size_t>(got);
            // A terminal reads as ended only once it hung up (its device went away).
            if (got == 0 || (errno == EAGAIN && hung_up)) return serial_failure(EIO);
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return std::unexpected(last_os_error());
            const auto ready = await(POLLIN, reading_, deadline);
            if (!ready) return std::unexpected(ready.error());
            if (*ready == Readiness::TimedOut) return 0;
            if (*ready == Readiness::Cancelled) return serial_failure(ECANCELED);
            hung_up = *ready == Readiness::HungUp;
        }
    }

    Result<std::size_t> write(std::span<const std::uint8_t> bytes, milliseconds timeout) override {
        if (const auto fault = injected_fault(FaultOp::SerialWrite)) return serial_failure(*fault);
        const InProgress call(*this, writing_);
        const auto deadline = deadline_after(timeout);
        std::size_t written = 0;
        for (bool hung_up = false; written < bytes.size();) {
            const ssize_t put = ::write(fd_.get(), bytes.data() + written, bytes.size() - written);
            if (put > 0) {
                written += static_cast<std::size_t>(put);
                continue;
            }
            if (put < 0 && errno == EINTR) continue;
            if (put < 0 && errno != EAGAIN) return std::unexpected(last_os_error());
            if (hung_up) return serial_failure(EIO);
            const auto ready = await(POLLOUT, writing_, deadline);
            if (!ready) return std::unexpected(ready.error());
            if (*ready == Readiness::TimedOut) break;
            if (*ready == Readiness::Cancelled) return serial_failure(ECANCELED);
            hung_up = *ready == Readiness::HungUp;
        }
        return written;
    }

    Result<void> flush() override {
        if (const auto fault = injected_fault(FaultOp::SerialFlush)) return serial_failure(*fault);
        // TCSBRK with a non-zero argument sends no break; it only waits for the output to drain.
        while (::ioctl(fd_.get(), TCSBRK, 1) < 0) {
            if (errno != EINTR) return std::unexpected(last_os_error());
        }
        return {};
    }

    Result<void> set_dtr(bool raised) override { return set_line(TIOCM_DTR, raised); }
    Result<void> set_rts(bool raised) override { return set_line(TIOCM_RTS, raised); }

    void cancel() override {
        const std::lock_guard lock(mutex_);
        for (Direction* direction : {&reading_, &writing_}) {
            if (direction->busy && !direction->cancelled && direction->cancel_event->signal()) {
                direction->cancelled = true;
            }
        }
    }

private:
    // Marks a call of one direction as in progress for its lifetime, so that cancel() reaches it
    // and only it.
    class InProgress {
    public:
        InProgress(TtySerialPort& port, Direction& direction) : port_(port), direction_(direction) {
            const std::lock_guard lock(port_.mutex_);
            direction_.busy = true;
        }
        ~InProgress() {
            const std::lock_guard lock(port_.mutex_);
            direction_.busy = false;
            if (std::exchange(direction_.cancelled, false)) {
                drain(direction_);
            }
        }
        InProgress(const InProgress&) = delete;
        InProgress& operator=(const InProgress&) = delete;

    private:
        TtySerialPort& port_;
        Direction& direction_;
    };

    // Resets the cancel event; it is an eventfd, whose counter a read clears.
    static void drain(const Direction& direction) {
        std::uint64_t count = 0;
        while (::read(fd_of(direction.cancel_event->native_handle()), &count, sizeof count) < 0 && errno == EINTR) {
        }
    }

    // Whether the set cancel event was meant for the call in progress; an event left set by an
    // earlier call is cleared.
    bool cancel_reached(Direction& direction) {
        const std::lock_guard lock(mutex_);
        if (direction.cancelled) return true;
        drain(direction);
        return false;
    }

    // Waits until the port is ready for `events` or reports trouble, the deadline passes, or
    // cancel() reaches this call.
    Result<Readiness> await(short events, Direction& direction, steady_clock::time_point deadline) {
        std::array<pollfd, 2> fds{
            {{fd_.get(), events, 0}, {fd_of(direction.cancel_event->native_handle()), POLLIN, 0}}};
        for (;;) {
            const auto left = deadline - steady_clock::now();
            if (left <= steady_clock::duration::zero()) return Readiness::TimedOut;
            fds[0].revents = 0;
            fds[1].revents = 0;
            if (::poll(fds.data(), fds.size(), linux_backend::poll_timeout_ms(left)) < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(last_os_error());
            }
            if (fds[1].revents != 0 && cancel_reached(direction)) return Readiness::Cancelled;
            if ((fds[0].revents & POLLNVAL) != 0) return serial_failure(EBADF);
            if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) return Readiness::HungUp;
            if ((fds[0].revents & events) != 0) return Readiness::Ready;
        }
    }

    Result<void> set_line(int line, bool raised) {
        if (const auto fault = injected_fault(FaultOp::SerialModemLines)) return serial_failure(*fault);
        if (::ioctl(fd_.get(), raised ? TIOCMBIS : TIOCMBIC, &line) < 0) return std::unexpected(last_os_error());
        return {};
    }

    UniqueFd fd_;
    std::mutex mutex_;  // guards the busy and cancelled flags of both directions; a leaf lock
    Direction reading_;
    Direction writing_;
};

}  // namespace

SerialOpenCause serial_open_cause(const Error& error) {
    switch (error.code) {
        case EACCES:
        case EPERM: return SerialOpenCause::permission_denied;
        case EBUSY: return SerialOpenCause::busy;
        default: return SerialOpenCause::other;
    }
}

bool serial_device_gone(const Error& error) { return error.code == EIO || error.code == ENXIO || error.code == ENODEV; }

std::string serial_port_path(std::string_view name) {
    if (name.starts_with('/')) return std::string(name);
    return "/dev/" + std::string(name);
}

Result<std::unique_ptr<SerialPort>> open_serial_port(std::string_view name, std::uint32_t baud) {
    // Rate 0 would mean "hang up" to the terminal.
    if (baud == 0) return serial_failure(EINVAL);
    auto read_cancel = create_wake_event();
    if (!read_cancel) return std::unexpected(read_cancel.error());
    auto write_cancel = create_wake_event();
    if (!write_cancel) return std::unexpected(write_cancel.error());

    if (const auto fault = injected_fault(FaultOp::SerialOpen)) return serial_failure(*fault);
    const std::string path = serial_port_path(name);
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(last_os_error());
    auto port = std::make_unique<TtySerialPort>(std::move(fd), std::move(*read_cancel), std::move(*write_cancel));

    // For this process alone: the terminal turns other openers away (root excepted), and the
    // advisory lock stops every other program that asks for it, root included. Only a terminal
    // takes the first request, so other files are refused here.
    if (::ioctl(port->fd(), TIOCEXCL) < 0) return std::unexpected(last_os_error());
    if (::flock(port->fd(), LOCK_EX | LOCK_NB) < 0) {
        return errno == EWOULDBLOCK ? serial_failure(EBUSY) : std::unexpected(last_os_error());
    }

    if (const auto fault = injected_fault(FaultOp::SerialConfigure)) return serial_failure(*fault);
    if (auto applied = linux_backend::apply_raw_line(port->fd(), baud); !applied) {
        return std::unexpected(std::move(applied.error()));
    }

    // Boards that wire DTR and RTS to their reset and boot pins must be held in neither.
    (void)port->set_dtr(false);
    (void)port->set_rts(false);
    return port;
}

}  // namespace vokta::platform
