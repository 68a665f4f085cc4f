#pragma once
// A cursor link with the phone linked through recording routes: over the LAN through a socket
// that keeps every datagram, or over the bridge through a sender on a scripted transport.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "desktop/bridge/framed_bulk/testing/scripted_transport.hpp"
#include "desktop/cursor_link/link_test_support.hpp"
#include "desktop/cursor_link/route_test_support.hpp"

namespace vokta::cursor_link::testing {

// A cursor packet as the phone reads it, decoded here rather than by the code under test: version,
// flags, then sequence, x and y, each 16 bits with the low byte first.
struct PhonePacket {
    std::uint8_t version = 0;
    std::uint8_t flags = 0;
    std::uint16_t seq = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    friend bool operator==(const PhonePacket&, const PhonePacket&) = default;
};

inline std::optional<PhonePacket> read_packet(std::span<const std::uint8_t> b) {
    if (b.size() != 8) return std::nullopt;
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8U)); };
    return PhonePacket{b[0], b[1], u16(2), u16(4), u16(6)};
}

inline std::optional<PhonePacket> read_packet(std::string_view datagram) {
    return read_packet(std::span(reinterpret_cast<const std::uint8_t*>(datagram.data()), datagram.size()));
}

// The packet inside a bridge frame: A5 5A, type 2, flags 0, length 8 (low byte first), the
// packet, two CRC bytes.
inline std::optional<PhonePacket> read_bridge_frame(std::span<const std::uint8_t> f) {
    if (f.size() != 16 || f[0] != 0xA5 || f[1] != 0x5A || f[2] != 2 || f[3] != 0 || f[4] != 8 || f[5] != 0) {
        return std::nullopt;
    }
    return read_packet(f.subspan(6, 8));
}

struct RecordingRoutes {
    LinkRig rig{false};
    std::shared_ptr<RecordingSocket> socket = std::make_shared<RecordingSocket>();
    std::shared_ptr<framed_bulk::testing::ScriptedTransport> transport =
        std::make_shared<framed_bulk::testing::ScriptedTransport>();
    std::shared_ptr<framed_bulk::FramedSender> sender = framed_bulk::new_sender(transport,
                                                                                app_link::DataRoute::Esp32Usb, 247);

    void link_over_lan() {
        auto fields = rig.state->lock();
        link_peer(*fields, PeerRoute{.reply = Reply::Lan, .lan_clock = true}, rig.clock.now());
        fields->socket = socket;
    }
    void link_over_bridge(std::uint64_t generation) {
        auto fields = rig.state->lock();
        link_peer(*fields, PeerRoute{.bridge_route_active = true, .bridge_clock = true, .bridge_flag = true},
                  rig.clock.now());
        fields->bridge_link = BridgeLink{sender, generation};
    }
    // Every datagram the socket sent, and every frame on the transport's cursor path, as the
    // phone reads them (nothing where it could not).
    std::vector<std::optional<PhonePacket>> lan_packets() const {
        std::vector<std::optional<PhonePacket>> out;
        for (const auto& sent : socket->sent()) out.push_back(read_packet(sent.text));
        return out;
    }
    std::vector<std::optional<PhonePacket>> bridge_packets() const {
        std::vector<std::optional<PhonePacket>> out;
        for (const auto& frame : transport->written()) {
            if (frame.cursor_path) out.push_back(read_bridge_frame(frame.bytes));
        }
        return out;
    }
};

}  // namespace vokta::cursor_link::testing
