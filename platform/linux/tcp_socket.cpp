#include "platform/tcp_socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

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

// "0100007F:1F98" as /proc/net/tcp writes an IPv4 endpoint: the address in the kernel's own byte
// order, the port in host order, both hexadecimal.
std::optional<Endpoint> parse_proc_endpoint(const std::string& text) {
    unsigned address = 0;
    unsigned port = 0;
    if (std::sscanf(text.c_str(), "%8X:%4X", &address, &port) != 2) return std::nullopt;
    return Endpoint{ntohl(address), static_cast<std::uint16_t>(port)};
}

// The uid column of the row whose local end is `local` and remote end is `remote`.
std::optional<std::uint32_t> owner_in_proc_tcp(const Endpoint& local, const Endpoint& remote) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        std::istringstream row(line);
        std::string slot, local_text, remote_text, state, queues, timer, retransmits;
        std::uint32_t uid = 0;
        if (!(row >> slot >> local_text >> remote_text >> state >> queues >> timer >> retransmits >> uid)) continue;
        const auto l = parse_proc_endpoint(local_text);
        const auto r = parse_proc_endpoint(remote_text);
        if (l && r && l->address == local.address && l->port == local.port && r->address == remote.address &&
            r->port == remote.port) {
            return uid;
        }
    }
    return std::nullopt;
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

    std::optional<std::uint32_t> peer_owner() override {
        const auto local = endpoint_of(fd_.get(), false);
        const auto peer = endpoint_of(fd_.get(), true);
        if (!local || !peer) return std::nullopt;
        // The other end's row: its local side is our peer, its remote side is us.
        return owner_in_proc_tcp(*peer, *local);
    }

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

std::uint32_t current_user_id() { return static_cast<std::uint32_t>(::getuid()); }

}  // namespace vokta::platform
