#pragma once
// TCP on the loopback interface: a listener on 127.0.0.1 whose accepted connections can name
// the local user that owns their other end, and a client connection with a connect time-out.
// A connection is used by one thread at a time; `shutdown` of a listener may come from another
// thread and ends a waiting accept.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/error.hpp"
#include "platform/native_handle.hpp"

namespace vokta::platform {

class TcpConnection {
public:
    virtual ~TcpConnection() = default;
    virtual Result<void> set_receive_timeout(std::chrono::milliseconds timeout) = 0;
    // Bytes read into `buffer`; 0 when the other end closed. A time-out fails with EAGAIN's error.
    virtual Result<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
    virtual Result<void> write_all(std::span<const std::uint8_t> bytes) = 0;
    // The user id of the process side that owns the other end, when that end is on this host.
    virtual std::optional<std::uint32_t> peer_owner() = 0;
};

class TcpListener {
public:
    virtual ~TcpListener() = default;
    virtual Result<std::unique_ptr<TcpConnection>> accept() = 0;
    virtual Result<std::uint16_t> local_port() = 0;
    // Ends a waiting accept and every later one.
    virtual void shutdown() = 0;
};

// Bound to 127.0.0.1 and `port` (0: a port the system chooses), listening.
Result<std::unique_ptr<TcpListener>> listen_tcp_loopback(std::uint16_t port);

// Connected to 127.0.0.1:`port` within `timeout`; a connection not made in time fails with
// ETIMEDOUT's error.
Result<std::unique_ptr<TcpConnection>> connect_tcp_loopback(std::uint16_t port, std::chrono::milliseconds timeout);

// The user id that owns the other end of a connected TCP socket on this host (IPv4 or IPv6),
// looked up by the connection's exact addresses, so the cost does not grow with the number of
// connections the host holds; none when that end is not on this host or cannot be read.
std::optional<std::uint32_t> tcp_peer_owner(NativeHandle socket);

// The user id this process runs as.
std::uint32_t current_user_id();

}  // namespace vokta::platform
