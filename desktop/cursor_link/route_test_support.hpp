#pragma once
// How a test puts the linked phone on a route: which route is selected and which of the phone's
// liveness clocks are set.
#include <chrono>
#include <optional>

#include "desktop/cursor_link/cursor_link_state.hpp"

namespace vokta::cursor_link::testing {

// The phone's reply origin: none, its LAN address, or the bridge with or without the flag.
enum class Reply : std::uint8_t { None, Lan, BridgeFlagged, BridgeUnflagged };

inline const LanAddress phone_address = LanAddress::v4({192, 168, 1, 30}, 50123);

struct PeerRoute {
    bool bridge_route_active = false;
    bool bridge_clock = false;
    bool bridge_flag = false;
    Reply reply = Reply::None;
    bool lan_clock = false;
};

// Selects the route and links a peer named "Pixel" on it, its clocks set to `at`.
inline PeerRecord& link_peer(LinkFields& fields, const PeerRoute& route, Instant at) {
    fields.bridge_route_active = route.bridge_route_active;
    PeerRecord& peer = fields.peer.emplace();
    peer.name = "Pixel";
    if (route.bridge_clock) {
        peer.bridge_clock = at;
    }
    peer.bridge_flag = route.bridge_flag;
    switch (route.reply) {
        case Reply::Lan: peer.reply_origin = LanOrigin{phone_address, nullptr}; break;
        case Reply::BridgeFlagged: peer.reply_origin = BridgeOrigin{nullptr, true}; break;
        case Reply::BridgeUnflagged: peer.reply_origin = BridgeOrigin{nullptr, false}; break;
        case Reply::None: break;
    }
    if (route.lan_clock) {
        peer.lan_clock = at;
    }
    return peer;
}

}  // namespace vokta::cursor_link::testing
