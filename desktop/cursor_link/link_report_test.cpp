// The link-status commands and the removal of the trusted phone.
#include "desktop/cursor_link/link_status_report.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "desktop/bridge/framed_bulk/testing/scripted_transport.hpp"
#include "desktop/bridge/serial_diag/cursor_census.hpp"
#include "desktop/cursor_link/calibration_commands.hpp"
#include "desktop/cursor_link/cursor_link_commands.hpp"
#include "desktop/cursor_link/cursor_stream_commands.hpp"
#include "desktop/cursor_link/sweep_commands.hpp"
#include "desktop/cursor_link/link_test_support.hpp"
#include "desktop/cursor_link/route_test_support.hpp"
#include "desktop/cursor_link/trust_store.hpp"

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;
using testing::PeerRoute;
using testing::Reply;
using Answer = std::pair<bool, std::string>;

struct LinkReport : ::testing::Test {
    testing::LinkRig rig{false};

    void SetUp() override { rig.app.state().manage(rig.link); }

    Answer call(std::string name, std::string_view args = "{}") {
        auto recorded = commands::testing::recorded_call(std::move(name), *json::parse(args));
        EXPECT_TRUE(commands::dispatch(cursor_stream_command_entries(), rig.app, std::move(recorded.call)));
        return recorded.answer->value_or(Answer{false, "no answer"});
    }
    std::string status_text() {
        const auto [ok, text] = call("cursor_link_status");
        EXPECT_TRUE(ok) << text;
        return text;
    }
};

TEST_F(LinkReport, ARefusedHandshakeIsIncompatibleFor900SecondsThenOffline) {
    rig.state->lock()->last_negotiation = Negotiation{"2.0.0", rig.clock.now(), "appOutdated", 3};
    EXPECT_EQ(status_text(),
              R"({"phase":"incompatible","negotiation":"appOutdated","appVersion":"2.0.0","appProtocol":3})");
    rig.clock.advance(900s);
    EXPECT_NE(status_text().find("incompatible"), std::string::npos) << "exactly 900 s is still recent";
    rig.clock.advance(1s);
    EXPECT_EQ(status_text(), R"({"phase":"offline"})");
}

TEST_F(LinkReport, APhoneHeardUpTo6SecondsAgoIsConnectedOnItsRoute) {
    {
        auto fields = rig.state->lock();
        testing::link_peer(*fields, PeerRoute{.reply = Reply::Lan, .lan_clock = true}, rig.clock.now());
        fields->peer->device_key = "dk-1";
        fields->last_negotiation = Negotiation{"3.1.0", rig.clock.now(), "compatible", 3};
        fields->switch_reason = SwitchReason::LanUp;
    }
    rig.clock.advance(6s);
    EXPECT_EQ(status_text(), R"({"phase":"connected","name":"Pixel","deviceKey":"dk-1","negotiation":"compatible",)"
                             R"("appVersion":"3.1.0","appProtocol":3,"route":"lan","switchReason":"lanUp"})");
    rig.clock.advance(500ms);
    EXPECT_EQ(status_text(), R"({"phase":"offline"})") << "a compatible verdict is not reported once silent";
    rig.state->lock()->last_negotiation = Negotiation{"1.0.0", rig.clock.now(), "desktopOutdated", 1};
    EXPECT_NE(status_text().find(R"("phase":"incompatible")"), std::string::npos);
}

TEST_F(LinkReport, TheDataLinkStatusFollowsThePolicyAndWhatTheRouteHas) {
    struct Case {
        const char* what;
        bool bridge_policy;
        bool sender;
        bool socket;
        std::optional<PeerRoute> peer;
        DataLinkStatus expected;
    };
    const PeerRoute on_bridge{.bridge_route_active = true, .bridge_clock = true, .bridge_flag = true};
    const PeerRoute on_lan{.reply = Reply::Lan, .lan_clock = true};
    const auto sender = framed_bulk::new_sender(std::make_shared<framed_bulk::testing::ScriptedTransport>(),
                                                app_link::DataRoute::Esp32Usb, 247);
    const std::vector<Case> cases{
        {"bridge, linked", true, true, false, on_bridge, {"esp32Usb", "connected", 4, 0, std::nullopt}},
        {"bridge, sender, no hello", true, true, false, std::nullopt, {"esp32Usb", "handshaking", 4, 0, std::nullopt}},
        {"bridge, nothing", true, false, false, std::nullopt, {"esp32Usb", "connecting", 0, 0, "bridge_unavailable"}},
        {"lan, linked", false, false, true, on_lan, {"lan", "connected", 0, 0, std::nullopt}},
        {"lan, socket", false, false, true, std::nullopt, {"lan", "connecting", 0, 0, std::nullopt}},
        {"lan, no socket", false, false, false, std::nullopt, {"lan", "waitingPrerequisite", 0, 0, "lan_unavailable"}},
    };
    for (const Case& c : cases) {
        LinkFields fields;
        if (c.peer) testing::link_peer(fields, *c.peer, rig.clock.now());
        fields.bridge_route_active = c.bridge_policy;
        if (c.sender) fields.bridge_link = BridgeLink{sender, 4};
        if (c.socket) fields.socket = std::make_shared<testing::RecordingSocket>();
        EXPECT_EQ(data_link_status_of(fields), c.expected) << c.what;
    }
    const auto [ok, text] = call("data_link_status");
    EXPECT_TRUE(ok);
    EXPECT_EQ(
        text,
        R"({"policy":"lan","state":"waitingPrerequisite","generation":0,"attempt":0,"reason":"lan_unavailable"})");
}

TEST_F(LinkReport, UnpairForgetsThePhoneAndReportsOnlyOffline) {
    ASSERT_FALSE(save_trust_store(rig.link->files(), TrustedDevice{"dk-1", "secret", "Pixel", "3.1.0", "t"}));
    {
        auto fields = rig.state->lock();
        testing::link_peer(*fields, PeerRoute{.reply = Reply::Lan, .lan_clock = true}, rig.clock.now());
        fields->last_negotiation = Negotiation{"3.1.0", rig.clock.now(), "compatible", 3};
    }
    const auto [ok, text] = call("cursor_link_unpair");
    EXPECT_TRUE(ok) << text;
    EXPECT_EQ(text, "null");
    EXPECT_EQ(rig.link_events(), std::vector<std::string>{R"({"phase":"offline"})"});
    EXPECT_FALSE(load_trust_store(rig.link->files()).device);
    const auto fields = rig.state->lock();
    EXPECT_FALSE(fields->peer);
    EXPECT_FALSE(fields->last_negotiation);
}

TEST_F(LinkReport, UnpairThatCannotWriteTheTrustStoreKeepsTheLink) {
    // A file where the folder should be: the store cannot be written.
    std::ofstream(rig.files.files.app_data_dir.value()) << "in the way";
    testing::link_peer(*rig.state->lock(), PeerRoute{.reply = Reply::Lan, .lan_clock = true}, rig.clock.now());
    const auto [ok, text] = call("cursor_link_unpair");
    EXPECT_FALSE(ok);
    EXPECT_NE(text.find("cursor_link_trust"), std::string::npos) << text;
    EXPECT_TRUE(rig.state->lock()->peer);
    EXPECT_TRUE(rig.link_events().empty());
}

TEST_F(LinkReport, CursorLinkSendChecksItsArgumentsAndCountsAFlash) {
    EXPECT_FALSE(call("cursor_link_send", R"({"x":1,"y":2})").first);
    EXPECT_FALSE(call("cursor_link_send", R"({"x":-1,"y":2,"tapFlash":false})").first);
    const auto before = serial_diag::cursor_census().snapshot();
    EXPECT_EQ(call("cursor_link_send", R"({"x":1,"y":2,"tapFlash":true})"), (Answer{true, "null"}));
    const auto gained = serial_diag::census_increase(serial_diag::cursor_census().snapshot(), before);
    EXPECT_EQ(gained.edge_flash, 1u);
    EXPECT_EQ(gained.generated, 1u);
    EXPECT_EQ(gained.skipped_no_route, 1u) << "no phone: nothing left, and no error either";
}

// Without the link registered every command of the wing names its missing state "state", with
// arguments that would otherwise pass.
TEST(LinkCommands, EveryCommandNeedsTheManagedLink) {
    const auto arguments = *json::parse(
        R"({"token":"t","epoch":1,"generation":1,"topologyKind":"internal","cursorDisplayId":0,"x":1,"y":2,"w":1,)"
        R"("h":1,"xPct":1,"yPct":1,"target":"portrait","plan":{},"sweepId":"s","deviceModel":"m","nativeWidth":1,)"
        R"("nativeHeight":1,"tapFlash":false})");
    commands::testing::FakeApp bare;
    std::size_t checked = 0;
    for (const commands::CommandEntries& module : {cursor_link_command_entries(), calibration_command_entries(),
                                                   sweep_command_entries(), cursor_stream_command_entries()}) {
        for (const commands::CommandEntry& entry : module.entries) {
            const std::string name(entry.name);
            auto recorded = commands::testing::recorded_call(name, arguments);
            EXPECT_TRUE(commands::dispatch(module.entries, bare, std::move(recorded.call)));
            EXPECT_EQ(recorded.answer->value_or(Answer{true, ""}),
                      (Answer{false, "\"state not managed for field `state` on command `" + name +
                                         "`. You must call `.manage()` before using this command\""}));
            ++checked;
        }
    }
    EXPECT_EQ(checked, 25u);
}

}  // namespace
}  // namespace vokta::cursor_link
