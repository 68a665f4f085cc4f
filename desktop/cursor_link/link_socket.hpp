#pragma once
// The cursor-link socket as the receive loop uses it: the LAN origin's send side plus a receive
// with the sender's address. The real one is a UDP socket bound to 0.0.0.0; tests may hand in
// their own through the opener.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "desktop/cursor_link/message_origin.hpp"
#include "platform/udp_socket.hpp"

namespace vokta::cursor_link {

struct Datagram {
    std::size_t size = 0;
    LanAddress from;
};

using ReceiveFailure = platform::UdpReceiveFailure;

class LinkSocket : public LanSocket {
public:
    virtual platform::Result<void> set_receive_timeout(std::chrono::milliseconds timeout) = 0;
    virtual platform::Result<std::uint16_t> local_port() = 0;
    // One datagram into `buffer`, waiting at most `wait` (without end when nullopt) or until
    // wake(); one longer than the buffer is a failure (Truncated), the end of the wait TimedOut.
    virtual std::expected<Datagram, ReceiveFailure> receive(std::span<std::uint8_t> buffer,
                                                            std::optional<std::chrono::milliseconds> wait) = 0;
    // Ends the receive under way, or the next one, at once; safe from any thread.
    virtual void wake() = 0;
};

// Binds a socket to 0.0.0.0 and the port (0: the system's choice).
using SocketOpener = std::function<platform::Result<std::shared_ptr<LinkSocket>>(std::uint16_t port)>;

// The opener of the real UDP socket.
SocketOpener udp_socket_opener();

LanAddress to_lan_address(const platform::UdpAddress& address);
platform::UdpAddress to_udp_address(const LanAddress& address);

}  // namespace vokta::cursor_link
