// The data-route switch: the hide on the old route, the forgotten bridge sender, the link end.
#include "desktop/cursor_link/route_switch.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <vector>

#include "desktop/bridge/framed_bulk/testing/scripted_transport.hpp"
#include "desktop/cursor_link/bridge_attachment.hpp"
#include "desktop/cursor_link/cursor_stream.hpp"
#include "desktop/cursor_link/stream_test_support.hpp"
#include "testing/eventually.hpp"

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;
using framed_bulk::testing::ScriptedTransport;
using testing::PeerRoute;
using testing::Reply;

struct RouteSwitch : ::testing::Test, testing::RecordingRoutes {
    void link_over_lan() {
        RecordingRoutes::link_over_lan();
        auto fields = rig.state->lock();
        fields->last_cursor_x = 70;
        fields->last_cursor_y = 80;
    }
    std::size_t cursor_frames() {
        std::size_t n = 0;
        for (const auto& frame : transport->written()) n += frame.cursor_path ? 1 : 0;
        return n;
    }
};

TEST_F(RouteSwitch, TheSameRouteAndGenerationTwiceDoesNothingTheSecondTime) {
    on_route_policy_changed(*rig.state, rig.app, true, 1);
    link_over_lan();
    rig.state->lock()->bridge_route_active = true;
    const auto events = rig.link_events().size();
    on_route_policy_changed(*rig.state, rig.app, true, 1);
    EXPECT_EQ(rig.link_events().size(), events);
    EXPECT_TRUE(socket->sent().empty());
    EXPECT_TRUE(rig.state->lock()->peer);
}

TEST_F(RouteSwitch, ANewGenerationOfTheSameRouteStillEndsThePhoneSession) {
    link_over_lan();
    on_route_policy_changed(*rig.state, rig.app, false, 5);
    EXPECT_EQ(rig.link_events(), std::vector<std::string>{R"({"phase":"offline","switchReason":"none"})"});
    EXPECT_EQ(rig.state->lock()->route_generation, 5u);
    EXPECT_FALSE(rig.state->lock()->peer);
}

TEST_F(RouteSwitch, LanToBridgeHidesThreeTimesAtThePhonesAddressThenGoesOffline) {
    link_over_lan();
    rig.state->lock()->cursor_seq = 9;
    on_route_policy_changed(*rig.state, rig.app, true, 1);
    const auto sent = socket->sent();
    ASSERT_EQ(sent.size(), 3u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].to, testing::phone_address);
        const auto hide = cursor_stream::build_packet(0x00, static_cast<std::uint16_t>(9 + i), 70, 80);
        EXPECT_EQ(sent[i].text, std::string(hide.begin(), hide.end()));
    }
    EXPECT_EQ(rig.link_events(), std::vector<std::string>{R"({"phase":"offline","switchReason":"none"})"});
    EXPECT_TRUE(rig.state->lock()->bridge_route_active);
}

TEST_F(RouteSwitch, BridgeToLanHidesOnceOnItsOwnThreadAndDropsTheSender) {
    {
        auto fields = rig.state->lock();
        testing::link_peer(*fields, PeerRoute{.bridge_route_active = true, .bridge_clock = true, .bridge_flag = true},
                           rig.clock.now());
        fields->route_generation = 1;
    }
    attach_usb_link(*rig.state, 4, sender);
    on_route_policy_changed(*rig.state, rig.app, false, 2);
    ASSERT_TRUE(vokta::testing::eventually([&] { return cursor_frames() == 1; }));
    rig.state->threads.join_all();
    EXPECT_EQ(cursor_frames(), 1u);
    EXPECT_FALSE(rig.state->lock()->bridge_link);
    EXPECT_EQ(rig.link_events().size(), 1u);
    on_usb_link_down(*rig.link, rig.app, 4);
    EXPECT_EQ(rig.link_events().size(), 1u) << "the old link's end finds nothing left to drop";
}

TEST_F(RouteSwitch, TheOldRouteGetsItsHidePacketsWhetherOrNotTheCursorStreamRuns) {
    struct Case {
        const char* label;
        bool from_bridge;
        bool stream_enabled;
    };
    const Case cases[] = {
        {"LAN to bridge, stream stopped", false, false},
        {"LAN to bridge, stream running", false, true},
        {"bridge to LAN, stream stopped", true, false},
        {"bridge to LAN, stream running", true, true},
    };
    for (const auto& c : cases) {
        testing::RecordingRoutes routes;
        {
            auto fields = routes.rig.state->lock();
            if (c.from_bridge) {
                testing::link_peer(*fields,
                                   PeerRoute{.bridge_route_active = true, .bridge_clock = true, .bridge_flag = true},
                                   routes.rig.clock.now());
            } else {
                testing::link_peer(*fields, PeerRoute{.reply = Reply::Lan, .lan_clock = true}, routes.rig.clock.now());
                fields->socket = routes.socket;
            }
            fields->cursor_seq = 0x0A0B;
            fields->last_cursor_x = 0x1234;
            fields->last_cursor_y = 0x5678;
        }
        if (c.from_bridge) attach_usb_link(*routes.rig.state, 4, routes.sender);
        routes.rig.state->stream_enabled = c.stream_enabled;
        routes.rig.state->stream_generation = 3;

        on_route_policy_changed(*routes.rig.state, routes.rig.app, !c.from_bridge, 9);
        routes.rig.state->threads.join_all();

        for (const auto& sent : routes.socket->sent()) EXPECT_EQ(sent.to, testing::phone_address) << c.label;
        const auto seen = c.from_bridge ? routes.bridge_packets() : routes.lan_packets();
        std::vector<std::optional<testing::PhonePacket>> expected;
        for (std::uint16_t i = 0; i < (c.from_bridge ? 1 : 3); ++i) {
            expected.push_back(
                testing::PhonePacket{0x01, 0x00, static_cast<std::uint16_t>(0x0A0B + i), 0x1234, 0x5678});
        }
        EXPECT_EQ(seen, expected) << c.label;
    }
}

TEST_F(RouteSwitch, WithNoPhoneOnlyTheRouteChanges) {
    attach_usb_link(*rig.state, 4, sender);
    on_route_policy_changed(*rig.state, rig.app, false, 3);
    EXPECT_TRUE(rig.link_events().empty());
    EXPECT_EQ(rig.state->threads.count(), 0u);
    const auto fields = rig.state->lock();
    EXPECT_FALSE(fields->bridge_link);
    EXPECT_EQ(fields->route_generation, 3u);
}

}  // namespace
}  // namespace vokta::cursor_link
