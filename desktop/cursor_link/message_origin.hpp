#pragma once
// Where a cursor-link message came from and how it is answered: a LAN peer's socket address with
// the cursor-link socket, or the bridge route's framed sender with its bridge peer flag.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "platform/error.hpp"

namespace vokta::framed_bulk {
class FramedSender;
}

namespace vokta::cursor_link {

struct LanAddress {
    enum class Family : std::uint8_t { V4, V6 };
    Family family = Family::V4;
    std::array<std::uint8_t, 16> bytes{};  // V4: the first 4 bytes, in network order
    std::uint16_t port = 0;
    std::uint32_t flow_info = 0;  // V6 only
    std::uint32_t scope_id = 0;   // V6 only

    static LanAddress v4(std::array<std::uint8_t, 4> address, std::uint16_t port);

    // "192.168.1.20:8422", or "[fe80::1]:8422" for V6.
    [[nodiscard]] std::string text() const;
};

// V4: address and port; V6: address, port, flow information and scope id.
bool operator==(const LanAddress& a, const LanAddress& b);

// The cursor-link socket as an origin answers through it; shared by the state and the receive
// thread.
class LanSocket {
public:
    virtual ~LanSocket() = default;
    // One datagram to the address.
    virtual platform::Result<void> send_to(const LanAddress& to, std::span<const std::uint8_t> bytes) = 0;
};

struct LanOrigin {
    LanAddress address;
    std::shared_ptr<LanSocket> socket;
};

struct BridgeOrigin {
    std::shared_ptr<framed_bulk::FramedSender> sender;
    bool flag = false;  // the bridge peer flag of the sender the message came through
};

using MessageOrigin = std::variant<LanOrigin, BridgeOrigin>;

// Same kind and, for the LAN, the same address; for the bridge, the same flag. The channel
// (socket or sender) is not compared.
bool same_origin(const MessageOrigin& a, const MessageOrigin& b);

inline bool is_bridge(const MessageOrigin& origin) { return std::holds_alternative<BridgeOrigin>(origin); }

// "lan(192.168.1.20:8422)", "usb(Esp32Usb)" with the flag set, "usb(Lan)" without.
std::string origin_log_text(const MessageOrigin& origin);

}  // namespace vokta::cursor_link
