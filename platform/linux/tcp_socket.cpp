#include "platform/tcp_socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/linux/descriptor.hpp"

namespace vokta::platform {
namespace linux_backend {
namespace {

struct Endpoint {
    std::uint32_t address = 0;  // host order
    std::uint16_t port = 0;
};

std::optional<Endpoint> endpoint_of(int fd, bool peer) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    const int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&in), &length)
                         : ::getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length);
    if (got != 0 || in.sin_family != AF_INET) return std::nullopt;
    return Endpoint{ntohl(in.sin_addr.s_addr), ntohs(in.sin_port)};
}

// The diagnostics id of the socket at the other end: its local end is our peer, its remote end us.
template <class In, class Address>
void name_other_end(inet_diag_sockid& id, const In& local, const In& peer, in_port_t In::* port,
                    Address In::* address) {
    id.idiag_sport = peer.*port;
    id.idiag_dport = local.*port;
    std::memcpy(id.idiag_src, &(peer.*address), sizeof(Address));
    std::memcpy(id.idiag_dst, &(local.*address), sizeof(Address));
}

// The socket-diagnostics row of the socket whose local end is `peer` and whose remote end is
// `local`, the other end of ours, asked of the kernel by its exact addresses.
std::optional<std::uint32_t> owner_by_diagnostics(const sockaddr_storage& local, const sockaddr_storage& peer) {
    struct Request {
        nlmsghdr header;
        inet_diag_req_v2 diag;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.diag.sdiag_family = static_cast<std::uint8_t>(local.ss_family);
    request.diag.sdiag_protocol = IPPROTO_TCP;
    request.diag.idiag_states = ~0U;
    request.diag.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.diag.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    if (local.ss_family == AF_INET) {
        name_other_end(request.diag.id, reinterpret_cast<const sockaddr_in&>(local),
                       reinterpret_cast<const sockaddr_in&>(peer), &sockaddr_in::sin_port, &sockaddr_in::sin_addr);
    } else if (local.ss_family == AF_INET6) {
        name_other_end(request.diag.id, reinterpret_cast<const sockaddr_in6&>(local),
                       reinterpret_cast<const sockaddr_in6&>(peer), &sockaddr_in6::sin6_port, &sockaddr_in6::sin6_addr);
    } else {
        return std::nullopt;
    }
    UniqueFd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!diag.valid()) return std::nullopt;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.get(), &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof request)) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 4096> answer{};
    ssize_t got = 0;
    do {
        got = ::recv(diag.get(), answer.data(), answer.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return std::nullopt;
    // One answer: a header and the row right after it (an error answer has another type).
    constexpr std::size_t row_at = (sizeof(nlmsghdr) + NLMSG_ALIGNTO - 1) & ~std::size_t{NLMSG_ALIGNTO - 1};
    nlmsghdr header{};
    if (static_cast<std::size_t>(got) < row_at + sizeof(inet_diag_msg)) return std::nullopt;
    std::memcpy(&header, answer.data(), sizeof header);
    if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY || header.nlmsg_len < row_at + sizeof(inet_diag_msg)) {
        return std::nullopt;
    }
    inet_diag_msg row{};
    std::memcpy(&row, answer.data() + row_at, sizeof row);
    return row.idiag_uid;
}

Result<void> set_timeout(int fd, std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return std::unexpected(last_os_error());
    return {};
}

class LinuxTcpConnection final : public TcpConnection {
public:
    explicit LinuxTcpConnection(UniqueFd fd) : fd_(std::move(fd)) {}

    Result<void> set_receive_timeout(std::chrono::milliseconds timeout) override {
        return set_timeout(fd_.get(), timeout);
    }

    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        while (true) {
            const ssize_t got = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) return std::unexpected(last_os_error());
        }
    }

    Result<void> write_all(std::span<const std::uint8_t> bytes) override {
        while (!bytes.empty()) {
            const ssize_t put = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (put < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(last_os_error());
            }
            bytes = bytes.subspan(static_cast<std::size_t>(put));
        }
        return {};
    }

    std::optional<std::uint32_t> peer_owner() override { return tcp_peer_owner(NativeHandle{fd_.get()}); }

private:
    UniqueFd fd_;
};

class LinuxTcpListener final : public TcpListener {
public:
    explicit LinuxTcpListener(UniqueFd fd) : fd_(std::move(fd)) {}

    Result<std::unique_ptr<TcpConnection>> accept() override {
        while (true) {
            const int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) return std::make_unique<LinuxTcpConnection>(UniqueFd(fd));
            if (errno != EINTR) return std::unexpected(last_os_error());
        }
    }

    Result<std::uint16_t> local_port() override {
        const auto local = endpoint_of(fd_.get(), false);
        if (!local) return std::unexpected(last_os_error());
        return local->port;
    }

    void shutdown() override { (void)::shutdown(fd_.get(), SHUT_RDWR); }

private:
    UniqueFd fd_;
};

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return in;
}

}  // namespace
}  // namespace linux_backend

Result<std::unique_ptr<TcpListener>> listen_tcp_loopback(std::uint16_t port) {
    using namespace linux_backend;
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return std::unexpected(last_os_error());
    const sockaddr_in in = loopback(port);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0) {
        return std::unexpected(last_os_error());
    }
    if (::listen(fd.get(), 8) != 0) return std::unexpected(last_os_error());
    return std::make_unique<LinuxTcpListener>(std::move(fd));
}

Result<std::unique_ptr<TcpConnection>> connect_tcp_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
    using namespace linux_backend;
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return std::unexpected(last_os_error());
    const sockaddr_in in = loopback(port);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0) {
        if (errno != EINPROGRESS) return std::unexpected(last_os_error());
        pollfd waiting{fd.get(), POLLOUT, 0};
        int ready = 0;
        do {
            ready = ::poll(&waiting, 1, poll_timeout_ms(timeout));
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) return std::unexpected(last_os_error());
        if (ready == 0) return std::unexpected(os_error(ETIMEDOUT));
        int failure = 0;
        socklen_t length = sizeof failure;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &failure, &length) != 0) {
            return std::unexpected(last_os_error());
        }
        if (failure != 0) return std::unexpected(os_error(failure));
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(last_os_error());
    return std::make_unique<LinuxTcpConnection>(std::move(fd));
}

std::optional<std::uint32_t> tcp_peer_owner(NativeHandle socket) {
    const int fd = static_cast<int>(socket.value);
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t local_length = sizeof local;
    socklen_t peer_length = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0 || local.ss_family != peer.ss_family) {
        return std::nullopt;
    }
    return linux_backend::owner_by_diagnostics(local, peer);
}

std::uint32_t current_user_id() { return static_cast<std::uint32_t>(::getuid()); }

}  // namespace vokta::platform
