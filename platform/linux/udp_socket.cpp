#include "platform/udp_socket.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/linux/descriptor.hpp"

namespace vokta::platform {
namespace linux_backend {
namespace {

UdpAddress address_of(const sockaddr_storage& storage) {
    UdpAddress out;
    if (storage.ss_family == AF_INET6) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, &storage, sizeof in6);
        out.family = UdpAddress::Family::V6;
        std::memcpy(out.bytes.data(), &in6.sin6_addr, 16);
        out.port = ntohs(in6.sin6_port);
        out.flow_info = ntohl(in6.sin6_flowinfo);
        out.scope_id = in6.sin6_scope_id;
        return out;
    }
    sockaddr_in in{};
    std::memcpy(&in, &storage, sizeof in);
    std::memcpy(out.bytes.data(), &in.sin_addr, 4);
    out.port = ntohs(in.sin_port);
    return out;
}

class LinuxUdpSocket final : public UdpSocket {
public:
    explicit LinuxUdpSocket(UniqueFd fd) : fd_(std::move(fd)) {}

    Result<void> set_receive_timeout(std::chrono::milliseconds timeout) override {
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
        tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
        if (::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
            return std::unexpected(last_os_error());
        }
        return {};
    }

    Result<std::uint16_t> local_port() override {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
            return std::unexpected(last_os_error());
        }
        return address_of(storage).port;
    }

    std::expected<UdpReceived, UdpReceiveError> receive(std::span<std::uint8_t> buffer) override {
        return receive_now(buffer, 0);
    }

    std::expected<UdpReceived, UdpReceiveError> receive_or_wake(
        std::span<std::uint8_t> buffer, const WakeEvent& wake,
        std::optional<std::chrono::milliseconds> timeout) override {
        const int wake_fd = fd_of(wake.native_handle());
        pollfd watched[2] = {{fd_.get(), POLLIN, 0}, {wake_fd, POLLIN, 0}};
        const int timeout_ms =
            timeout ? static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout->count(), 0, INT_MAX)) : -1;
        const int ready = ::poll(watched, 2, timeout_ms);
        if (ready < 0) {
            const int code = errno;
            return std::unexpected(UdpReceiveError{
                code == EINTR ? UdpReceiveFailure::TimedOut : UdpReceiveFailure::Failed, os_error(code)});
        }
        if ((watched[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            (void)::read(wake_fd, &count, sizeof count);  // non-blocking; resets the event
            return std::unexpected(UdpReceiveError{UdpReceiveFailure::TimedOut, Error{0, "woken"}});
        }
        if (watched[0].revents == 0) {
            return std::unexpected(UdpReceiveError{UdpReceiveFailure::TimedOut, os_error(ETIMEDOUT)});
        }
        // Readable (or an error is pending): take it without blocking.
        return receive_now(buffer, MSG_DONTWAIT);
    }

    Result<void> send_to(const UdpAddress& to, std::span<const std::uint8_t> bytes) override {
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (to.family == UdpAddress::Family::V6) {
            sockaddr_in6 in6{};
            in6.sin6_family = AF_INET6;
            std::memcpy(&in6.sin6_addr, to.bytes.data(), 16);
            in6.sin6_port = htons(to.port);
            in6.sin6_flowinfo = htonl(to.flow_info);
            in6.sin6_scope_id = to.scope_id;
            std::memcpy(&storage, &in6, sizeof in6);
            length = sizeof in6;
        } else {
            sockaddr_in in{};
            in.sin_family = AF_INET;
            std::memcpy(&in.sin_addr, to.bytes.data(), 4);
            in.sin_port = htons(to.port);
            std::memcpy(&storage, &in, sizeof in);
            length = sizeof in;
        }
        const ssize_t sent = ::sendto(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&storage), length);
        if (sent < 0) {
            return std::unexpected(last_os_error());
        }
        return {};
    }

private:
    std::expected<UdpReceived, UdpReceiveError> receive_now(std::span<std::uint8_t> buffer, int flags) {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        // MSG_TRUNC makes the call return the datagram's full length, so an oversized one is seen.
        const ssize_t got = ::recvfrom(fd_.get(), buffer.data(), buffer.size(), MSG_TRUNC | flags,
                                       reinterpret_cast<sockaddr*>(&storage), &length);
        if (got < 0) {
            const int code = errno;
            const bool timed_out = code == EAGAIN || code == EWOULDBLOCK || code == EINTR;
            return std::unexpected(
                UdpReceiveError{timed_out ? UdpReceiveFailure::TimedOut : UdpReceiveFailure::Failed, os_error(code)});
        }
        if (static_cast<std::size_t>(got) > buffer.size()) {
            return std::unexpected(
                UdpReceiveError{UdpReceiveFailure::Truncated,
                                Error{0, "datagram of " + std::to_string(got) + " bytes exceeds the buffer"}});
        }
        return UdpReceived{static_cast<std::size_t>(got), address_of(storage)};
    }

    UniqueFd fd_;
};

}  // namespace
}  // namespace linux_backend

Result<std::unique_ptr<UdpSocket>> bind_udp_v4(std::uint16_t port) { return bind_udp_v4({0, 0, 0, 0}, port); }

Result<std::unique_ptr<UdpSocket>> bind_udp_v4(std::array<std::uint8_t, 4> address, std::uint16_t port) {
    linux_backend::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return std::unexpected(last_os_error());
    }
    sockaddr_in in{};
    in.sin_family = AF_INET;
    std::memcpy(&in.sin_addr.s_addr, address.data(), address.size());
    in.sin_port = htons(port);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0) {
        return std::unexpected(last_os_error());
    }
    return std::make_unique<linux_backend::LinuxUdpSocket>(std::move(fd));
}

}  // namespace vokta::platform
