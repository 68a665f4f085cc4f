// The app cursor stream through the bridge, with the bridge firmware double on a pseudo-terminal
// behind the real serial link: its cadence under continuous motion and the single hide packet.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "desktop/bridge/serial_diag/cursor_census.hpp"
#include "desktop/bridge/serial_link/app_link_transport.hpp"
#include "desktop/bridge/serial_link/testing/bridge_on_pty.hpp"
#include "desktop/cursor_link/bridge_attachment.hpp"
#include "desktop/cursor_link/cursor_stream.hpp"
#include "desktop/cursor_link/link_test_support.hpp"
#include "desktop/cursor_link/route_test_support.hpp"
#include "testing/eventually.hpp"

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;
namespace fw = vokta::testing::bridge_firmware;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kCursorEnvelope = 0x21;

struct Arrival {
    Clock::time_point at;
    std::vector<std::uint8_t> packet;
};

struct StreamThroughBridge : ::testing::Test {
    fw::BridgeFirmware firmware;
    std::shared_ptr<serial_link::BridgeLinkRegistry> registry = vokta::serial_link::testing::registry_for(firmware);
    testing::LinkRig rig{false};
    std::shared_ptr<framed_bulk::FramedSender> sender;

    void SetUp() override {
        auto link = vokta::serial_link::testing::answered_link(*registry, firmware);
        ASSERT_TRUE(link) << link.error();
        ASSERT_TRUE(serial_link::arm_applink(**link, 1500ms));
        sender = framed_bulk::new_sender(std::make_shared<serial_link::SerialAppLinkTransport>(*link),
                                         app_link::DataRoute::Esp32Usb, 247);
        testing::link_peer(*rig.state->lock(),
                           testing::PeerRoute{.bridge_route_active = true, .bridge_clock = true, .bridge_flag = true},
                           rig.clock.now());
        attach_usb_link(*rig.state, 1, sender);
    }
    void TearDown() override {
        cursor_stream::shut_down(*rig.state);
        detach_usb_link(*rig.state, 1);
        sender.reset();
        serial_link::close_active(*registry);
    }

    // The cursor packets the board took, with when it had read each.
    std::vector<Arrival> cursor_arrivals() {
        const auto envelopes = firmware.envelopes();
        const auto arrivals = firmware.envelope_arrivals();
        std::vector<Arrival> out;
        for (std::size_t i = 0; i < envelopes.size() && i < arrivals.size(); ++i) {
            const auto frame = fw::decode_frame(envelopes[i].payload);
            if (envelopes[i].kind == kCursorEnvelope && frame && frame->payload.size() == 8) {
                out.push_back({arrivals[i], frame->payload});
            }
        }
        return out;
    }
};

TEST_F(StreamThroughBridge, ContinuousMotionKeepsArrivingNoFasterThan60PacketsPerSecondAndStopHidesOnce) {
    cursor_stream::start(*rig.state);
    ASSERT_TRUE(vokta::testing::eventually([&] { return !cursor_arrivals().empty(); })) << "no show packet";
    double x = 10.0;
    const auto begun = Clock::now();
    auto next = begun;
    while (Clock::now() < begun + 1500ms) {
        x += 0.01;
        rig.state->sample_slot()->publish(x, 30.0);
        next += 1ms;
        std::this_thread::sleep_until(next);
    }
    std::size_t in_window = 0;
    for (const auto& arrival : cursor_arrivals()) {
        if (arrival.at >= begun + 250ms && arrival.at < begun + 1250ms) ++in_window;
    }
    // The pace caps what a second may carry; how close the stream comes to it on a starved
    // machine is the benchmark's figure (bench/cursor_stream_bench), not this test's.
    EXPECT_GE(in_window, 12u) << "motion stopped arriving";
    EXPECT_LE(in_window, 63u);

    // A motion packet may still be on its way through the bridge when the stop is asked for, so
    // the hide is looked for among what follows rather than counted as the only arrival.
    const std::size_t before = cursor_arrivals().size();
    const auto is_hide = [](const Arrival& arrival) { return arrival.packet[1] == 0x00; };
    cursor_stream::stop_and_hide(*rig.state);
    ASSERT_TRUE(vokta::testing::eventually([&] {
        const auto now = cursor_arrivals();
        return std::any_of(now.begin() + static_cast<std::ptrdiff_t>(before), now.end(), is_hide);
    }));
    std::this_thread::sleep_for(100ms);  // nothing more may follow the hide
    const auto after = cursor_arrivals();
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(std::count_if(after.begin() + static_cast<std::ptrdiff_t>(before), after.end(), is_hide), 1);
    EXPECT_TRUE(is_hide(after.back())) << "a packet followed the hide";
    const auto& last_motion = after[after.size() - 2];
    EXPECT_EQ(after.back().packet[2] | (after.back().packet[3] << 8),
              ((last_motion.packet[2] | (last_motion.packet[3] << 8)) + 1) & 0xFFFF);
}

// Every cursor packet built for the bridge is accounted for, also those its route refused: a
// stalled sender's and those offered after the link closed under the sender.
TEST_F(StreamThroughBridge, TheCensusBalancesWhenTheRouteRefusesPackets) {
    const auto before = serial_diag::cursor_census().snapshot();
    for (std::uint16_t x = 0; x < 3; ++x) {
        EXPECT_EQ(cursor_stream::send_packet(*rig.state, x, 1, false, true, 0), cursor_stream::SendResult::Sent);
    }
    sender->shared()->stalled.store(true);
    for (std::uint16_t x = 0; x < 2; ++x) {
        EXPECT_EQ(cursor_stream::send_packet(*rig.state, x, 2, false, true, 0), cursor_stream::SendResult::Failed);
    }
    sender->shared()->stalled.store(false);
    serial_link::close_active(*registry);
    for (std::uint16_t x = 0; x < 2; ++x) {
        EXPECT_EQ(cursor_stream::send_packet(*rig.state, x, 3, false, true, 0), cursor_stream::SendResult::Failed);
    }

    const auto gained = serial_diag::census_increase(serial_diag::cursor_census().snapshot(), before);
    const auto balance = serial_diag::cursor_conservation(gained, 0, true);
    EXPECT_EQ(gained.generated, 7U);
    EXPECT_EQ(gained.skipped_absent, 4U) << "the refused packets are not counted";
    EXPECT_EQ(balance.generation.lhs, balance.generation.rhs);
    EXPECT_EQ(balance.generation.balanced, true);
    EXPECT_EQ(balance.writer.lhs, balance.writer.rhs) << "every packet the writer took has its fate";
}

}  // namespace
}  // namespace vokta::cursor_link
