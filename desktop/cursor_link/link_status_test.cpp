// The status the web app hears when a route changes, and the link end.
#include "desktop/cursor_link/link_status.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/cursor_link/route_test_support.hpp"

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;
using testing::Reply;
using commands::testing::FakeApp;

const Instant linked_at = Instant{} + 50s;

struct StatusCase {
    const char* label;
    testing::PeerRoute route;
    std::string device_key;
    std::optional<Negotiation> negotiation;
    SwitchReason reason;
    std::string payload;  // the one event expected
};

TEST(LinkStatus, ReportsTheLiveRouteOrEndsTheLink) {
    const Negotiation hello{"2.4.1", linked_at, "compatible", 1};
    const Negotiation no_version{"", linked_at, "compatible", 1};
    const std::vector<StatusCase> cases = {
        {"LAN live",
         {false, false, false, Reply::Lan, true},
         "key-1",
         hello,
         SwitchReason::LanUp,
         R"({"phase":"connected","name":"Pixel","deviceKey":"key-1","negotiation":"compatible",)"
         R"("appVersion":"2.4.1","appProtocol":1,"route":"lan","switchReason":"lanUp"})"},
        {"no device key, no HELLO",
         {false, false, false, Reply::Lan, true},
         "",
         std::nullopt,
         SwitchReason::None,
         R"({"phase":"connected","name":"Pixel","negotiation":"compatible","route":"lan","switchReason":"none"})"},
        {"HELLO without a version",
         {false, false, false, Reply::Lan, true},
         "",
         no_version,
         SwitchReason::None,
         R"({"phase":"connected","name":"Pixel","negotiation":"compatible","appProtocol":1,"route":"lan",)"
         R"("switchReason":"none"})"},
        {"bridge route live",
         {true, true, true, Reply::None, false},
         "k",
         std::nullopt,
         SwitchReason::UsbUp,
         R"({"phase":"connected","name":"Pixel","deviceKey":"k","negotiation":"compatible","route":"usbEsp32",)"
         R"("switchReason":"usbUp"})"},
        {"LAN route through a flagged bridge origin",
         {false, false, false, Reply::BridgeFlagged, true},
         "k",
         std::nullopt,
         SwitchReason::None,
         R"({"phase":"connected","name":"Pixel","deviceKey":"k","negotiation":"compatible","route":"usbEsp32",)"
         R"("switchReason":"none"})"},
        {"bridge clock without the flag",
         {true, true, false, Reply::Lan, true},
         "k",
         hello,
         SwitchReason::UsbLost,
         R"({"phase":"offline","switchReason":"usbLost"})"},
        {"LAN clock gone",
         {false, true, true, Reply::Lan, false},
         "k",
         hello,
         SwitchReason::LanLost,
         R"({"phase":"offline","switchReason":"lanLost"})"},
    };
    for (const auto& c : cases) {
        FakeApp app;
        CursorLinkState state(std::make_shared<CursorSampleSlot>());
        {
            auto fields = state.lock();
            testing::link_peer(*fields, c.route, linked_at).device_key = c.device_key;
            fields->last_negotiation = c.negotiation;
        }
        emit_link_status(state, app, c.reason);
        ASSERT_EQ(app.emitted.size(), 1U) << c.label;
        EXPECT_EQ(app.emitted[0].event, "vokta://cursor-link") << c.label;
        EXPECT_EQ(app.emitted[0].to, "*") << c.label;
        EXPECT_EQ(app.emitted[0].payload, c.payload) << c.label;
        const bool offline = c.payload.starts_with(R"({"phase":"offline")");
        EXPECT_EQ(state.lock()->peer.has_value(), !offline) << c.label;
    }
}

struct EndFixture {
    FakeApp app;
    int hid_stops = 0;
    CursorLinkState state{std::make_shared<CursorSampleSlot>(), [this] { ++hid_stops; }};

    void link_with_display() {
        auto fields = state.lock();
        fields->peer = PeerRecord{};
        fields->cal_session = CalSession{"s1", {1}, {2}, 3};
        fields->display.device = DeviceFingerprint{};
        fields->display.rotation_report = RotationReport{1, 2, 3};
        fields->display.display_state_seq = 4;
        fields->switch_reason = SwitchReason::UsbUp;
    }
};

TEST(LinkStatus, LinkEndForgetsThePhoneAndReportsOnce) {
    EndFixture f;
    f.link_with_display();
    const std::uint32_t wake_before = f.state.cal_wake.load();
    go_offline(f.state, f.app, SwitchReason::LanLost);
    go_offline(f.state, f.app, SwitchReason::LanLost);

    ASSERT_EQ(f.app.emitted.size(), 1U);
    EXPECT_EQ(f.app.emitted[0].payload, R"({"phase":"offline","switchReason":"lanLost"})");
    EXPECT_EQ(f.state.cal_wake.load(), wake_before + 1);
    EXPECT_EQ(f.hid_stops, 0);  // no raw test ran
    const auto fields = f.state.lock();
    EXPECT_FALSE(fields->peer);
    EXPECT_FALSE(fields->cal_session);
    EXPECT_FALSE(fields->display.device);
    EXPECT_FALSE(fields->display.rotation_report);
    EXPECT_FALSE(fields->display.display_state_seq);
    EXPECT_EQ(fields->switch_reason, SwitchReason::UsbUp);
}

TEST(LinkStatus, LinkEndStopsARunningRawTestAndSurvivesAFailedEmit) {
    EndFixture f;
    f.link_with_display();
    *f.state.raw_test.lock() = RawTestSession{};
    f.app.fail_emit = true;
    go_offline(f.state, f.app, SwitchReason::None);
    EXPECT_EQ(f.hid_stops, 1);
    EXPECT_FALSE(*f.state.raw_test.lock());
    EXPECT_TRUE(f.app.emitted.empty());
}

TEST(LinkStatus, CalibrationRecordsGoOutOnTheirOwnEvent) {
    FakeApp app;
    emit_cal_event(app, CalRecord{CalDisplayDirty{"fold"}});
    ASSERT_EQ(app.emitted.size(), 1U);
    EXPECT_EQ(app.emitted[0].event, "vokta://cursor-link-cal");
    EXPECT_EQ(app.emitted[0].payload, R"({"kind":"displayDirty","reason":"fold"})");
}

}  // namespace
}  // namespace vokta::cursor_link
