#pragma once
// One IPv4 UDP socket bound to all interfaces: datagrams in with the sender's address and a
// receive time-out, datagrams out to any address. Safe to send from one thread while another
// receives.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/error.hpp"
#include "platform/wake_event.hpp"

namespace vokta::platform {

struct UdpAddress {
    enum class Family : std::uint8_t { V4, V6 };
    Family family = Family::V4;
    std::array<std::uint8_t, 16> bytes{};  // V4: the first 4 bytes, in network order
    std::uint16_t port = 0;
    std::uint32_t flow_info = 0;  // V6 only
    std::uint32_t scope_id = 0;   // V6 only
};

struct UdpReceived {
    std::size_t size = 0;
    UdpAddress from;
};

// Why a receive brought no datagram.
enum class UdpReceiveFailure : std::uint8_t {
    TimedOut,   // nothing came within the time-out (or the call would have blocked)
    Truncated,  // the datagram was longer than the buffer; it is lost
    Failed,     // any other socket error
};

struct UdpReceiveError {
    UdpReceiveFailure kind = UdpReceiveFailure::Failed;
    Error error;
};

class UdpSocket {
public:
    virtual ~UdpSocket() = default;
    virtual Result<void> set_receive_timeout(std::chrono::milliseconds timeout) = 0;
    virtual Result<std::uint16_t> local_port() = 0;
    virtual std::expected<UdpReceived, UdpReceiveError> receive(std::span<std::uint8_t> buffer) = 0;
    // One datagram as receive takes it, waiting at most `timeout` (without end when nullopt)
    // instead of the socket's time-out, and ending early when `wake` is set (the signal is
    // consumed); both ends are TimedOut.
    virtual std::expected<UdpReceived, UdpReceiveError> receive_or_wake(
        std::span<std::uint8_t> buffer, const WakeEvent& wake, std::optional<std::chrono::milliseconds> timeout) = 0;
    virtual Result<void> send_to(const UdpAddress& to, std::span<const std::uint8_t> bytes) = 0;
};

// Bound to 0.0.0.0 and `port` (0: a port the system chooses).
Result<std::unique_ptr<UdpSocket>> bind_udp_v4(std::uint16_t port);
// Bound to one local IPv4 address and `port`.
Result<std::unique_ptr<UdpSocket>> bind_udp_v4(std::array<std::uint8_t, 4> address, std::uint16_t port);

}  // namespace vokta::platform
