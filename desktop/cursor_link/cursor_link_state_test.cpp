// The live-target and cursor-rate rules over the routes a phone can be linked on, the small
// accessors, and the wake of the cursor stream.
#include "desktop/cursor_link/cursor_link_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/cursor_link/route_test_support.hpp"
#include "platform/native_wait.hpp"

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;
using testing::Reply;

const Instant t0 = Instant{} + 100s;

class NullSocket final : public LanSocket {
public:
    platform::Result<void> send_to(const LanAddress&, std::span<const std::uint8_t>) override { return {}; }
};

enum class Target : std::uint8_t { None, Lan, BridgeFlagged, BridgeUnflagged };

struct RouteCase {
    const char* label;
    testing::PeerRoute route;
    bool bridge_link;
    bool socket;
    std::uint32_t hz;
    Target target;
};

Target target_kind(const std::optional<CursorTarget>& target) {
    if (!target) {
        return Target::None;
    }
    if (const auto* bridge = std::get_if<BridgeOrigin>(&target->origin)) {
        return bridge->flag ? Target::BridgeFlagged : Target::BridgeUnflagged;
    }
    return Target::Lan;
}

TEST(CursorLinkState, PicksTheLiveTargetAndRateOfEachRoute) {
    const std::vector<RouteCase> cases = {
        {"LAN peer", {false, false, false, Reply::Lan, true}, false, true, 125, Target::Lan},
        {"LAN peer without socket", {false, false, false, Reply::Lan, true}, false, false, 125, Target::None},
        {"LAN origin whose clock ran out", {false, false, false, Reply::Lan, false}, false, true, 125, Target::None},
        {"bridge route with flagged clock",
         {true, true, true, Reply::None, false},
         true,
         false,
         60,
         Target::BridgeFlagged},
        {"bridge route without link", {true, true, true, Reply::None, false}, false, false, 60, Target::None},
        {"bridge route, only LAN clock", {true, false, false, Reply::Lan, true}, true, true, 125, Target::None},
        {"bridge route, unflagged clock", {true, true, false, Reply::None, false}, true, false, 125, Target::None},
        {"LAN route, flagged bridge reply origin",
         {false, false, false, Reply::BridgeFlagged, true},
         true,
         false,
         60,
         Target::BridgeFlagged},
        {"LAN route, unflagged bridge reply origin",
         {false, false, false, Reply::BridgeUnflagged, true},
         true,
         false,
         125,
         Target::BridgeUnflagged},
        {"LAN route, bridge reply origin without link",
         {false, false, false, Reply::BridgeFlagged, true},
         false,
         true,
         60,
         Target::None},
    };
    for (const auto& c : cases) {
        CursorLinkState state(nullptr);
        {
            auto fields = state.lock();
            fields->route_generation = 7;
            if (c.bridge_link) {
                fields->bridge_link = BridgeLink{nullptr, 3};
            }
            if (c.socket) {
                fields->socket = std::make_shared<NullSocket>();
            }
            testing::link_peer(*fields, c.route, t0);
        }
        EXPECT_EQ(state.cursor_target_hz(), c.hz) << c.label;
        const auto target = state.cursor_target();
        EXPECT_EQ(target_kind(target), c.target) << c.label;
        if (target) {
            EXPECT_EQ(target->route_generation, 7U) << c.label;
            if (const auto* to = std::get_if<LanOrigin>(&target->origin)) {
                EXPECT_EQ(to->address, testing::phone_address) << c.label;
                EXPECT_NE(to->socket, nullptr) << c.label;
            }
        }
        EXPECT_EQ(state.route(), c.route.bridge_route_active ? "esp32Usb" : "lan") << c.label;
    }
}

TEST(CursorLinkState, StartsOfflineOnTheLanWithNoPorts) {
    CursorLinkState state(nullptr);
    EXPECT_EQ(state.route(), "lan");
    EXPECT_EQ(state.cursor_target_hz(), 125U);
    EXPECT_FALSE(state.cursor_target());
    EXPECT_FALSE(state.peer_info());
    EXPECT_FALSE(state.peer_has_extension("esp32-blob-v1"));
    EXPECT_FALSE(state.cursor_port());
    EXPECT_FALSE(state.upload_port());
    EXPECT_EQ(state.lock()->switch_reason, SwitchReason::None);
    state.set_upload_port(8421);
    EXPECT_EQ(state.upload_port(), 8421);
    EXPECT_FALSE(state.cursor_port());
}

TEST(CursorLinkState, KnowsOnlyTheBlobExtensionOfAPeerThatNegotiatedIt) {
    CursorLinkState state(nullptr);
    state.lock()->peer = PeerRecord{};
    EXPECT_FALSE(state.peer_has_extension("esp32-blob-v1"));
    state.lock()->peer->blob_negotiated = true;
    EXPECT_TRUE(state.peer_has_extension("esp32-blob-v1"));
    for (const char* other : {"esp32-usb-link-v1", "ESP32-BLOB-V1", "esp32-blob-v1 ", ""}) {
        EXPECT_FALSE(state.peer_has_extension(other)) << other;
    }
}

TEST(CursorLinkState, CursorSequenceWrapsAndPairingsExpireAtTheirInstant) {
    LinkFields fields;
    fields.cursor_seq = 65534;
    EXPECT_EQ(take_cursor_seq(fields), 65534);
    EXPECT_EQ(take_cursor_seq(fields), 65535);
    EXPECT_EQ(take_cursor_seq(fields), 0);
    EXPECT_EQ(fields.cursor_seq, 1);

    std::map<std::string, Instant, std::less<>> pending = {
        {"past", t0 - 1ns}, {"now", t0}, {"later", t0 + 1ns}, {"much later", t0 + 300s}};
    purge_expired_pairings(pending, t0);
    EXPECT_EQ(pending.size(), 2U);
    EXPECT_TRUE(pending.contains("later"));
    EXPECT_TRUE(pending.contains("much later"));

    CursorLinkState state(nullptr);
    state.lock()->pending_pairings = pending;
    state.reset_discovery();
    EXPECT_TRUE(state.lock()->pending_pairings.empty());
}

TEST(CursorLinkState, WakingTheStreamUnparksItAndSignalsItsEvent) {
    auto slot = std::make_shared<CursorSampleSlot>();
    CursorLinkState state(slot);
    state.wake_stream();  // no event yet: only the parking state changes
    EXPECT_EQ(slot->lock()->wake_state, Parked::woken);

    auto event = platform::create_wake_event();
    ASSERT_TRUE(event) << event.error().text;
    slot->lock()->wake = *event;
    slot->lock()->wake_state = Parked::waiting;
    EXPECT_EQ(platform::wait_for_event(**event, 0).value(), platform::NativeWaitResult::TimedOut);
    state.wake_stream();
    EXPECT_EQ(slot->lock()->wake_state, Parked::woken);
    EXPECT_EQ(platform::wait_for_event(**event, 0).value(), platform::NativeWaitResult::Event);
    EXPECT_EQ(shared_sample_slot(), shared_sample_slot());
}

}  // namespace
}  // namespace vokta::cursor_link
