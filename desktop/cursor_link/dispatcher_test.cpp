// The message words and the peer test.
#include "desktop/cursor_link/dispatcher.hpp"

#include <gtest/gtest.h>

#include "desktop/cursor_link/link_test_support.hpp"
#include "desktop/cursor_link/route_test_support.hpp"

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;

TEST(MessageWords, OnlyTheFirstTwoBlanksCut) {
    struct Case {
        std::string_view text;
        std::string_view kind, arg, rest;
    };
    const Case cases[] = {
        {"PING", "PING", "", ""},
        {"PING ", "PING", "", ""},
        {"HELLO ABC234 {\"a\": 1}", "HELLO", "ABC234", "{\"a\": 1}"},
        {"DSTATE x 7 {\"k\":1}", "DSTATE", "x", "7 {\"k\":1}"},
        {"DSTATE  7 {\"k\":1}", "DSTATE", "", "7 {\"k\":1}"},
        {"DSTATE 7 {\"k\":1}", "DSTATE", "7", "{\"k\":1}"},
        {"LOG - \t text with  blanks \t", "LOG", "-", "text with  blanks"},
        {"CAL\tx y", "CAL\tx", "y", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const MessageWords words = split_message(c.text);
        EXPECT_EQ(words.kind, c.kind) << c.text;
        EXPECT_EQ(words.arg, c.arg) << c.text;
        EXPECT_EQ(words.rest, c.rest) << c.text;
    }
}

TEST(Dispatcher, KindsAreComparedExactly) {
    testing::LinkRig rig(false);
    const auto socket = std::make_shared<testing::RecordingSocket>();
    const MessageOrigin from = LanOrigin{testing::phone_address, socket};
    rig.add_code("ABC234");
    struct Case {
        const char* text;
        bool answered;
    };
    const Case cases[] = {
        {"ping ABC234", false},
        {"PINGABC234", false},
        {"CURSOR_CONTEXT_READYX", false},
        {"PING ABC234", true},
    };
    for (const auto& c : cases) {
        const auto before = socket->sent().size();
        dispatch_message(*rig.link, c.text, from, rig.app);
        EXPECT_EQ(socket->sent().size() > before, c.answered) << c.text;
    }
}

TEST(PeerTest, ARouteWhoseClockWasClearedIsAStrangerUntilTheNextHello) {
    testing::LinkRig rig(false);
    const MessageOrigin phone = LanOrigin{testing::phone_address, nullptr};
    const MessageOrigin other_port = LanOrigin{LanAddress::v4({192, 168, 1, 30}, 50124), nullptr};
    {
        auto fields = rig.state->lock();
        testing::link_peer(*fields, {false, false, false, testing::Reply::Lan, true}, testing::rig_start);
    }
    rig.clock.advance(2s);
    EXPECT_TRUE(is_from_peer(*rig.link, phone));
    EXPECT_EQ(rig.state->lock()->peer->lan_clock, testing::rig_start + 2s) << "refreshed";
    EXPECT_FALSE(is_from_peer(*rig.link, other_port));
    EXPECT_FALSE(is_from_peer(*rig.link, BridgeOrigin{nullptr, true}));

    rig.state->lock()->peer->lan_clock.reset();
    EXPECT_FALSE(is_from_peer(*rig.link, phone));
    EXPECT_FALSE(rig.state->lock()->peer->lan_clock);
}

TEST(PeerTest, OverTheBridgeRouteOnlyTheFlaggedBridgeCounts) {
    testing::LinkRig rig(false);
    {
        auto fields = rig.state->lock();
        testing::link_peer(*fields, {true, true, true, testing::Reply::Lan, true}, testing::rig_start);
    }
    rig.clock.advance(1s);
    EXPECT_FALSE(is_from_peer(*rig.link, LanOrigin{testing::phone_address, nullptr}));
    EXPECT_EQ(rig.state->lock()->peer->lan_clock, testing::rig_start + 1s) << "the LAN clock is still refreshed";
    EXPECT_FALSE(is_from_peer(*rig.link, BridgeOrigin{nullptr, false}));
    EXPECT_TRUE(is_from_peer(*rig.link, BridgeOrigin{nullptr, true}));
}

}  // namespace
}  // namespace vokta::cursor_link
