// The app cursor stream against the phone app double over the LAN: the cadence under continuous
// motion, the hide packets of a stop and the tap flash, as the phone receives them.
#include <gtest/gtest.h>

#include <array>

#include <thread>

#include "desktop/bridge/serial_diag/cursor_census.hpp"
#include "desktop/cursor_link/cursor_stream.hpp"
#include "desktop/cursor_link/link_test_support.hpp"
#include "desktop/cursor_link/pairing.hpp"
#include "testing/eventually.hpp"
#include "testing/phone_app/phone_app.hpp"

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;
namespace phone = vokta::testing::phone_app;
using Clock = std::chrono::steady_clock;

constexpr auto kWait = 5s;

struct StreamToPhone : ::testing::Test {
    testing::LinkRig rig;
    phone::PhoneApp app{[this] {
        phone::PhoneAppOptions options{.desktop_port = rig.port};
        options.profile.hello.device_key = "dk-stream";
        options.profile.keepalive = std::nullopt;
        return options;
    }()};

    void SetUp() override {
        auto offer = start_pairing_offer(*rig.link);
        ASSERT_TRUE(offer) << offer.error();
        const auto mark = app.received_count();
        app.hello_with_code(offer->manual_code);
        ASSERT_TRUE(app.wait_for<phone::HiReply>(kWait, mark));
        ASSERT_TRUE(rig.state->cursor_target());
    }
    void TearDown() override { cursor_stream::shut_down(*rig.state); }

    CursorSampleSlot& slot() { return *rig.state->sample_slot(); }

    // Moves the pointer one step every millisecond for `span`.
    void move_for(std::chrono::milliseconds span, double& x) {
        const auto end = Clock::now() + span;
        auto next = Clock::now();
        while (Clock::now() < end) {
            x = x >= 90.0 ? 10.0 : x + 0.01;
            slot().publish(x, 40.0);
            next += 1ms;
            std::this_thread::sleep_until(next);
        }
    }
};

TEST_F(StreamToPhone, ContinuousMotionArrivesAtAbout125PacketsPerSecond) {
    const auto mark = app.received_count();
    cursor_stream::start(*rig.state);
    ASSERT_TRUE(app.wait_for<phone::CursorPacket>(kWait, mark)) << "no show packet";
    double x = 10.0;
    const auto begun = Clock::now();
    move_for(1500ms, x);
    // Paced, not sent per sample: at most one packet per 8 ms cadence arrives in a second of
    // motion, against the thousand positions published. How close it comes to 125 is a figure of
    // the cursor stream benchmark, since a loaded machine delays the sender and this thread alike.
    // Every tenth of that second still brings one: the stream never stalls during motion.
    std::size_t in_window = 0;
    std::array<std::size_t, 10> per_tenth{};
    for (const auto& packet : app.received_of<phone::CursorPacket>(mark)) {
        EXPECT_TRUE(packet.message.visible());
        if (packet.at >= begun + 250ms && packet.at < begun + 1250ms) {
            ++in_window;
            ++per_tenth[static_cast<std::size_t>((packet.at - begun - 250ms) / 100ms)];
        }
    }
    EXPECT_LE(in_window, 131u);
    for (std::size_t tenth = 0; tenth < per_tenth.size(); ++tenth) {
        EXPECT_GT(per_tenth[tenth], 0u) << "no packet in tenth " << tenth;
    }
}

TEST_F(StreamToPhone, StopHidesThreeTimesAtTheLastPositionAndANewStartShowsAgain) {
    cursor_stream::start(*rig.state);
    slot().publish(25.0, 75.0);
    ASSERT_TRUE(vokta::testing::eventually([&] {
        const auto packets = app.received_of<phone::CursorPacket>();
        return !packets.empty() && packets.back().message.x == 8192;
    }));
    const auto mark = app.received_count();
    cursor_stream::stop_and_hide(*rig.state);
    ASSERT_TRUE(app.wait_for_count<phone::CursorPacket>(kWait, 3, mark));
    const auto hides = app.received_of<phone::CursorPacket>(mark);
    ASSERT_EQ(hides.size(), 3u);
    for (std::size_t i = 0; i < hides.size(); ++i) {
        EXPECT_EQ(hides[i].message.flags, 0x00);
        EXPECT_EQ(hides[i].message.x, 8192);
        EXPECT_EQ(hides[i].message.y, 24575);
        if (i > 0) {
            EXPECT_EQ(hides[i].message.seq, static_cast<std::uint16_t>(hides[i - 1].message.seq + 1));
        }
    }
    slot().publish(26.0, 75.0);
    EXPECT_FALSE(app.wait_for<phone::CursorPacket>(200ms, mark + 3)) << "a stopped stream sent a position";

    cursor_stream::start(*rig.state);
    const auto shown = app.wait_for<phone::CursorPacket>(kWait, mark + 3);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->message.flags, 0x01);
}

TEST_F(StreamToPhone, ATapFlashArrivesFlaggedAndIsCounted) {
    cursor_stream::start(*rig.state);
    ASSERT_TRUE(app.wait_for<phone::CursorPacket>(kWait));
    const auto before = serial_diag::cursor_census().snapshot();
    const auto mark = app.received_count();
    cursor_stream::app_cursor_tap_flash(*rig.state);
    const auto flash = app.wait_for<phone::CursorPacket>(
        kWait, [](const phone::CursorPacket& p) { return p.tap(); }, mark);
    ASSERT_TRUE(flash);
    EXPECT_EQ(flash->message.flags, 0x03);
    EXPECT_GE(serial_diag::census_increase(serial_diag::cursor_census().snapshot(), before).edge_flash, 1u);
}

TEST_F(StreamToPhone, AStreamStartedBeforeThePhoneLinksSendsOnceItDoes) {
    rig.state->lock()->peer.reset();
    rig.state->wake_stream();
    cursor_stream::start(*rig.state);
    slot().publish(60.0, 60.0);
    const auto mark = app.received_count();
    EXPECT_FALSE(app.wait_for<phone::CursorPacket>(100ms, mark));
    app.hello_trusted();
    const auto sent = app.wait_for<phone::CursorPacket>(kWait, mark);
    ASSERT_TRUE(sent) << "the position waited for no route";
    EXPECT_EQ(sent->message.x, 19660);
}

}  // namespace
}  // namespace vokta::cursor_link
