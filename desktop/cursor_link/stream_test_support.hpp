#pragma once
// A cursor link with the phone linked through recording routes: over the LAN through a socket
// that keeps every datagram, or over the bridge through a sender on a scripted transport.
#include <memory>

#include "desktop/bridge/framed_bulk/testing/scripted_transport.hpp"
#include "desktop/cursor_link/link_test_support.hpp"
#include "desktop/cursor_link/route_test_support.hpp"

namespace vokta::cursor_link::testing {

struct RecordingRoutes {
    LinkRig rig{false};
    std::shared_ptr<RecordingSocket> socket = std::make_shared<RecordingSocket>();
    std::shared_ptr<app_link::framed_bulk::testing::ScriptedTransport> transport =
        std::make_shared<app_link::framed_bulk::testing::ScriptedTransport>();
    std::shared_ptr<app_link::framed_bulk::FramedSender> sender =
        app_link::framed_bulk::new_sender(transport, app_link::DataRoute::Esp32Usb, 247);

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
};

}  // namespace vokta::cursor_link::testing
