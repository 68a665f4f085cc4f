// The app cursor stream's rules on made-up instants, and its packets on recording routes.
#include "desktop/cursor_link/cursor_stream.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "desktop/bridge/framed_bulk/testing/scripted_transport.hpp"
#include "desktop/bridge/serial_diag/cursor_census.hpp"
#include "desktop/cursor_link/stream_test_support.hpp"
#include "platform/native_wait.hpp"
#include "testing/eventually.hpp"

namespace vokta::cursor_link::cursor_stream {
namespace {

using namespace std::chrono_literals;
using framed_bulk::testing::ScriptedTransport;
using testing::PeerRoute;
using testing::Reply;

const Instant t0 = Instant{} + 100s;

std::shared_ptr<LanSocket> lan_socket() { return std::make_shared<testing::RecordingSocket>(); }

CursorTarget lan_target(const std::shared_ptr<LanSocket>& socket, std::uint64_t generation = 0) {
    return CursorTarget{LanOrigin{testing::phone_address, socket}, generation};
}

TEST(StreamPacer, WithoutARouteItSleepsUntilWokenAndARouteSendsThePendingPositionAtOnce) {
    StreamPacer pacer;
    EXPECT_FALSE(pacer.take_snapshot(std::nullopt));
    const Decision no_route = pacer.decide(t0, t0);
    EXPECT_FALSE(no_route.send);
    EXPECT_FALSE(no_route.deadline);
    EXPECT_FALSE(no_route.idle) << "new positions must not end a sleep without a route";

    const auto socket = lan_socket();
    EXPECT_TRUE(pacer.take_snapshot(lan_target(socket)));
    EXPECT_FALSE(pacer.take_snapshot(lan_target(socket))) << "the same target is no change";
    EXPECT_TRUE(pacer.take_snapshot(lan_target(socket, 1))) << "a new route generation is";
    EXPECT_TRUE(pacer.decide(t0 + 1ms, t0).send);
    const Decision nothing = pacer.decide(t0 + 1ms, std::nullopt);
    EXPECT_FALSE(nothing.send);
    EXPECT_TRUE(nothing.idle);
    EXPECT_FALSE(nothing.deadline);
}

TEST(StreamPacer, AMoveLongAfterASendGoesAtOnceAndOneSoonAfterWaitsForTheDeadline) {
    StreamPacer pacer;
    (void)pacer.take_snapshot(lan_target(lan_socket()));
    ASSERT_TRUE(pacer.apply(SendResult::Sent, t0, {1, 1}));
    EXPECT_EQ(pacer.next_deadline(), t0 + 8ms);

    const Decision soon = pacer.decide(t0 + 3ms, t0 + 3ms);
    EXPECT_FALSE(soon.send);
    EXPECT_EQ(soon.deadline, t0 + 8ms);
    const Decision at_deadline = pacer.decide(t0 + 8ms, t0 + 3ms);
    EXPECT_TRUE(at_deadline.send);
    EXPECT_TRUE(at_deadline.paced);

    StreamPacer quiet;
    (void)quiet.take_snapshot(lan_target(lan_socket()));
    ASSERT_TRUE(quiet.apply(SendResult::Sent, t0, {1, 1}));
    const Decision late = quiet.decide(t0 + 20ms, t0 + 20ms);
    EXPECT_TRUE(late.send);
    EXPECT_FALSE(late.paced) << "a move after a quiet interval is sent outside the pacing";
    EXPECT_FALSE(quiet.next_deadline());
}

TEST(StreamPacer, AnUnchangedPositionIsSkippedAndHoldsTheGateLikeASend) {
    StreamPacer pacer;
    (void)pacer.take_snapshot(lan_target(lan_socket()));
    ASSERT_TRUE(pacer.apply(SendResult::Sent, t0, {5, 6}));
    EXPECT_TRUE(pacer.unchanged({5, 6}));
    EXPECT_FALSE(pacer.unchanged({5, 7}));
    pacer.note_skip(t0 + 20ms);
    const Decision after_skip = pacer.decide(t0 + 22ms, t0 + 22ms);
    EXPECT_TRUE(after_skip.send);
    EXPECT_TRUE(after_skip.paced) << "soon after a skip the send still counts as paced";
    StreamPacer unskipped;
    (void)unskipped.take_snapshot(lan_target(lan_socket()));
    ASSERT_TRUE(unskipped.apply(SendResult::Sent, t0, {5, 6}));
    EXPECT_FALSE(unskipped.decide(t0 + 22ms, t0 + 22ms).paced);
}

TEST(StreamPacer, FailedSendsBackOffFrom8MsDoublingToOneSecond) {
    StreamPacer pacer;
    (void)pacer.take_snapshot(lan_target(lan_socket()));
    const std::vector<std::chrono::milliseconds> expected{8ms, 16ms, 32ms, 64ms, 128ms, 256ms, 512ms, 1s, 1s, 1s};
    Instant now = t0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(pacer.apply(i % 2 == 0 ? SendResult::Failed : SendResult::NoRoute, now, {1, 1}));
        EXPECT_EQ(pacer.retry_at(), now + expected[i]) << "failure " << i + 1;
        const Decision waiting = pacer.decide(now + 1ms, now + 1ms);
        EXPECT_FALSE(waiting.send);
        EXPECT_EQ(waiting.deadline, std::max(now + expected[i], *pacer.next_deadline()));
        now += 2s;
    }
    ASSERT_TRUE(pacer.apply(SendResult::Sent, now, {1, 1}));
    EXPECT_EQ(pacer.failures(), 0u);
    EXPECT_FALSE(pacer.retry_at());
    EXPECT_FALSE(pacer.apply(SendResult::Stale, now, {1, 1}));
}

TEST(StreamPacer, ABridgeTargetIsPacedAt60PerSecond) {
    StreamPacer pacer;
    (void)pacer.take_snapshot(CursorTarget{BridgeOrigin{nullptr, true}, 0});
    ASSERT_TRUE(pacer.apply(SendResult::Sent, t0, {1, 1}));
    EXPECT_EQ(pacer.next_deadline(), t0 + 16'666'666ns);
    EXPECT_EQ(pacer.rate(), 60u);
    (void)pacer.take_snapshot(CursorTarget{BridgeOrigin{nullptr, false}, 0});
    EXPECT_EQ(pacer.rate(), 125u);
}

TEST(SampleSlot, PercentsMapOntoTheSurfaceAndAnEqualPositionIsIgnored) {
    vokta::testing::FakeMonotonicClock clock{t0};
    CursorSampleSlot slot(clock, t0);
    struct Case {
        double x;
        double y;
        std::uint16_t hx;
        std::uint16_t hy;
    };
    const std::vector<Case> cases{{100.0, 50.0, 32767, 16384}, {-1.0, 150.0, 0, 32767}};
    for (const Case& c : cases) {
        slot.publish(c.x, c.y);
        const auto reading = slot.read();
        EXPECT_EQ(reading.x, c.hx);
        EXPECT_EQ(reading.y, c.hy);
    }
    auto event = platform::create_wake_event();
    ASSERT_TRUE(event);
    {
        auto fields = slot.lock();
        fields->pending_since.reset();
        fields->wake = *event;
        fields->wake_state = Parked::waiting;
    }
    clock.advance(5ms);
    slot.publish(-1.0, 150.0);
    EXPECT_FALSE(slot.lock()->pending_since) << "an equal position is no new position";
    EXPECT_EQ(slot.lock()->wake_state, Parked::waiting);
    EXPECT_EQ(platform::wait_for_event(**event, 0).value(), platform::NativeWaitResult::TimedOut);
    slot.publish(10.0, 150.0);
    EXPECT_EQ(slot.lock()->pending_since, t0 + 5ms);
    EXPECT_EQ(slot.lock()->wake_state, Parked::woken);
    EXPECT_EQ(platform::wait_for_event(**event, 0).value(), platform::NativeWaitResult::Event);
}

struct StreamPackets : ::testing::Test, testing::RecordingRoutes {
    void link_over_bridge() { RecordingRoutes::link_over_bridge(7); }
    std::vector<testing::PhonePacket> lan_packets() const { return readable(RecordingRoutes::lan_packets()); }
    std::vector<testing::PhonePacket> bridge_packets() const { return readable(RecordingRoutes::bridge_packets()); }

    // Each packet read whole and of this version.
    static std::vector<testing::PhonePacket> readable(const std::vector<std::optional<testing::PhonePacket>>& read) {
        std::vector<testing::PhonePacket> out;
        for (const auto& packet : read) {
            EXPECT_TRUE(packet.has_value());
            if (!packet) continue;
            EXPECT_EQ(packet->version, kPacketVersion);
            out.push_back(*packet);
        }
        return out;
    }
};

TEST_F(StreamPackets, SequenceNumbersWrapAndAreSharedByEverySender) {
    link_over_lan();
    rig.state->lock()->cursor_seq = 65535;
    EXPECT_EQ(send_packet(*rig.state, 10, 20, false, true, 0), SendResult::Sent);
    EXPECT_EQ(send_packet(*rig.state, 11, 21, true, false, 0), SendResult::Sent);
    rig.state->stream_enabled = true;
    stop_and_hide(*rig.state);
    const auto packets = lan_packets();
    ASSERT_EQ(packets.size(), 5u);
    const std::vector<std::uint16_t> seqs{65535, 0, 1, 2, 3};
    for (std::size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(packets[i].seq, seqs[i]);
    EXPECT_EQ(packets[0].flags, kFlagsVisible);
    EXPECT_EQ(packets[1].flags, kFlagsTapFlash);
}

TEST_F(StreamPackets, StopHidesThreeTimesOverTheLanAndOnceThroughTheBridgeAtTheLastPosition) {
    link_over_lan();
    const auto before = serial_diag::cursor_census().snapshot();
    (void)send_packet(*rig.state, 300, 400, false, true, 0);
    stop_and_hide(*rig.state);
    auto packets = lan_packets();
    ASSERT_EQ(packets.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(packets[i].flags, kFlagsHidden);
        EXPECT_EQ(packets[i].seq, packets[i - 1].seq + 1);
        EXPECT_EQ(packets[i].x, 300);
        EXPECT_EQ(packets[i].y, 400);
    }
    const auto gained = serial_diag::census_increase(serial_diag::cursor_census().snapshot(), before);
    EXPECT_EQ(gained.edge_hide, 3u);
    EXPECT_EQ(gained.generated, 4u);

    rig.state->lock()->peer.reset();
    link_over_bridge();
    stop_and_hide(*rig.state);
    const auto bridged = bridge_packets();
    ASSERT_EQ(bridged.size(), 1u);
    EXPECT_EQ(bridged[0].flags, kFlagsHidden);
    EXPECT_EQ(bridged[0].x, 300);
    EXPECT_EQ(transport->written().back().latest_wins, 0) << "a hide never gives way to a newer packet";
}

TEST_F(StreamPackets, TapFlashOnlyWhileTheStreamRunsAndCountsTheFlash) {
    link_over_lan();
    EXPECT_EQ(tap_flash(*rig.state), SendResult::Stale);
    EXPECT_TRUE(lan_packets().empty());
    rig.state->stream_enabled = true;
    const auto before = serial_diag::cursor_census().snapshot();
    EXPECT_EQ(tap_flash(*rig.state), SendResult::Sent);
    const auto gained = serial_diag::census_increase(serial_diag::cursor_census().snapshot(), before);
    EXPECT_EQ(gained.edge_flash, 1u);
    ASSERT_EQ(lan_packets().size(), 1u);
    EXPECT_EQ(lan_packets()[0].flags, kFlagsTapFlash);
    EXPECT_EQ(lan_packets()[0].x, 16384) << "a fresh slot stands in the middle";
}

TEST_F(StreamPackets, WithoutATargetNothingLeavesButThePositionAndSequenceMoveOn) {
    const auto before = serial_diag::cursor_census().snapshot();
    EXPECT_EQ(send_packet(*rig.state, 1, 2, false, true, 0), SendResult::NoRoute);
    const auto gained = serial_diag::census_increase(serial_diag::cursor_census().snapshot(), before);
    EXPECT_EQ(gained.skipped_no_route, 1u);
    const auto fields = rig.state->lock();
    EXPECT_EQ(fields->cursor_seq, 1);
    EXPECT_EQ(fields->last_cursor_x, 1);
}

// A socket whose first send waits until the test lets it go.
class HeldSocket final : public LanSocket {
public:
    platform::Result<void> send_to(const LanAddress&, std::span<const std::uint8_t>) override {
        std::unique_lock lock(mutex_);
        ++sends_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
        return {};
    }
    void await_send() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return sends_ > 0; });
    }
    void release() {
        const std::scoped_lock lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    std::size_t sends() {
        const std::scoped_lock lock(mutex_);
        return sends_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t sends_ = 0;
    bool released_ = false;
};

TEST_F(StreamPackets, ANewStartCutsARunningHideShort) {
    const auto held = std::make_shared<HeldSocket>();
    {
        auto fields = rig.state->lock();
        testing::link_peer(*fields, PeerRoute{.reply = Reply::Lan, .lan_clock = true}, rig.clock.now());
        fields->socket = held;
    }
    std::thread stopping([&] { stop_and_hide(*rig.state); });
    held->await_send();
    rig.state->stream_enabled = true;  // what a start does first
    rig.state->stream_generation.fetch_add(1);
    held->release();
    stopping.join();
    EXPECT_EQ(held->sends(), 1u);
}

}  // namespace
}  // namespace vokta::cursor_link::cursor_stream
