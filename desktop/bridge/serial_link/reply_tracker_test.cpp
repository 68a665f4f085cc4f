#include "desktop/bridge/serial_link/reply_tracker.hpp"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <memory>

namespace vokta::serial_link {
namespace {

using namespace std::chrono_literals;

const SteadyTime created_at{10s};

BridgePeerStatus nothing_reported(SteadyTime at) {
    BridgePeerStatus status;
    status.updated_at = at;
    return status;
}

// The state lives on the heap, as a link's does: ThreadSanitizer forgets a mutex when its memory
// is freed, but not one on the stack, whose address a later test may use for another lock.
struct Tracked {
    std::shared_ptr<SerialLinkState> owned = std::make_shared<SerialLinkState>(created_at);
    SerialLinkState& state = *owned;
    BridgeReplyTracker tracker;

    void lines(const std::vector<std::string>& texts, SteadyTime at = created_at + 1s) {
        for (const auto& text : texts) {
            track_reply(tracker, text, state, at);
        }
    }
};

TEST(ReplyTracking, AHandshakeCommitsTheLinesBeforeIt) {
    Tracked link;
    link.state.applink_armed = true;
    link.state.touch_cadence_hz = 125;
    {
        const std::scoped_lock lock(link.state.clamp_mutex);
        link.state.clamp.engaged = true;
        link.state.clamp.lossy_windows = 3;
    }
    link.lines({"MAC:a1b2c3d4e5f6", "NAME:Maker|Board", "VER:2.1.0", "PROFILE:ios", "HANDSHAKE:vokta-4"});

    const auto peer = link.state.peer_status();
    EXPECT_EQ(peer.mac, "A1B2C3D4E5F6");
    EXPECT_EQ(peer.name, (BridgeName{"Maker", "Board"}));
    EXPECT_EQ(peer.version, "2.1.0");
    EXPECT_EQ(peer.fw_proto, 4u);
    EXPECT_EQ(peer.ios_profile, IosProfile::ios);
    EXPECT_EQ(peer.hid_connected, HidConnected::not_reported);
    EXPECT_EQ(peer.handshake_seq, 1u);
    EXPECT_EQ(peer.session_epoch, 1u);
    EXPECT_EQ(peer.updated_at, created_at + 1s);
    // A restarted bridge must be armed again and its load judged afresh.
    EXPECT_FALSE(link.state.applink_armed);
    EXPECT_EQ(link.state.touch_cadence_hz, default_touch_cadence_hz);
    EXPECT_FALSE(link.state.clamp.engaged);
    EXPECT_EQ(link.state.clamp.lossy_windows, 0u);
}

TEST(ReplyTracking, ALaterHandshakeKeepsWhatItDoesNotRepeat) {
    Tracked link;
    link.lines({"MAC:A1B2C3D4E5F6", "VER:2.1.0", "PROFILE:ios", "HANDSHAKE:vokta-4"});
    link.lines({"MAC:0000000000AA", "HANDSHAKE:vokta-5"});

    const auto peer = link.state.peer_status();
    EXPECT_EQ(peer.mac, "0000000000AA");
    EXPECT_EQ(peer.version, "2.1.0");
    EXPECT_EQ(peer.fw_proto, 5u);
    // The profile is the handshake's own: not reported this time.
    EXPECT_EQ(peer.ios_profile, IosProfile::not_reported);
    EXPECT_EQ(peer.handshake_seq, 2u);
    EXPECT_EQ(peer.session_epoch, 2u);
}

TEST(ReplyTracking, AMacLineStartsAHandshakeOver) {
    Tracked valid_mac;
    valid_mac.lines({"VER:old", "PROFILE:ios", "MAC:A1B2C3D4E5F6", "HANDSHAKE:vokta-3"});
    EXPECT_EQ(valid_mac.state.peer_status().version, std::nullopt);
    EXPECT_EQ(valid_mac.state.peer_status().ios_profile, IosProfile::not_reported);
    EXPECT_EQ(valid_mac.state.peer_status().mac, "A1B2C3D4E5F6");

    Tracked invalid_mac;
    invalid_mac.lines({"MAC:A1B2C3D4E5F6", "VER:old", "MAC:zz", "HANDSHAKE:vokta-3"});
    EXPECT_EQ(invalid_mac.state.peer_status().mac, std::nullopt);
    EXPECT_EQ(invalid_mac.state.peer_status().version, std::nullopt);
    EXPECT_EQ(invalid_mac.state.peer_status().fw_proto, 3u);
}

TEST(ReplyTracking, HidStateLinesMoveTheSessionEpochOnlyWhenTheSessionMayHaveEnded) {
    struct Case {
        std::vector<std::string> lines;
        std::uint64_t epoch;
        HidConnected hid;
    };
    const std::vector<Case> cases{
        {{"HANDSHAKE:vokta-4", "HID ready"}, 1, HidConnected::yes},
        {{"HANDSHAKE:vokta-4", "HID ready", "Disconnected"}, 2, HidConnected::no},
        {{"HANDSHAKE:vokta-4", "HID ready", "Disconnected", "Disconnected"}, 2, HidConnected::no},
        // Not reported counts as possibly connected.
        {{"HANDSHAKE:vokta-4", "hid waiting"}, 2, HidConnected::no},
        {{"HID Connected", "hid waiting", "HID ready", "Disconnected"}, 2, HidConnected::no},
        {{"OK:NAME_SET", "ERR:NAME_INVALID", "anything"}, 0, HidConnected::not_reported},
    };
    for (const auto& c : cases) {
        Tracked link;
        link.lines(c.lines);
        const auto peer = link.state.peer_status();
        EXPECT_EQ(peer.session_epoch, c.epoch) << ::testing::PrintToString(c.lines);
        EXPECT_EQ(peer.hid_connected, c.hid) << ::testing::PrintToString(c.lines);
    }
}

TEST(ReplyTracking, LinesThatAreNotRepliesChangeNothing) {
    Tracked link;
    link.lines({"MAC:A1B2C3D4E5F6", "OK:PROFILE_SET", "ERR:X", "LOAD:1,2,3", "HANDSHAKE:vokta-x"});
    const auto peer = link.state.peer_status();
    EXPECT_EQ(peer, nothing_reported(created_at));
    EXPECT_EQ(link.state.handshake_counter, 0u);
}

TEST(LinkState, RawPreviewShowsTheFirstBytesAsHexAndText) {
    SerialLinkState state{created_at};
    EXPECT_EQ(state.raw_receive_preview(), RawReceivePreview{});

    const std::vector<std::uint8_t> ok{'O', 'K', '\r', '\n'};
    state.capture_raw_bytes(ok);
    state.lines_received = 1;
    EXPECT_EQ(state.raw_receive_preview(),
              (RawReceivePreview{.hex = "4f 4b 0d 0a", .ascii = "OK..", .bytes_received = 4, .lines_received = 1}));

    const std::vector<std::uint8_t> more(40, 0x7F);
    state.capture_raw_bytes(more);
    const auto preview = state.raw_receive_preview();
    EXPECT_EQ(preview.ascii, "OK.." + std::string(28, '.'));
    EXPECT_EQ(preview.hex.size(), raw_capture_limit * 3 - 1);
    EXPECT_EQ(preview.bytes_received, 44u);

    state.reset_for_new_port(created_at + 5s);
    EXPECT_EQ(state.raw_receive_preview(), RawReceivePreview{});
    EXPECT_EQ(state.peer_status(), nothing_reported(created_at + 5s));
}

TEST(LinkState, LineReceiversGetLinesFromTheirSubscriptionOnAndGoAwayByBeingDropped) {
    LineSubscribers subscribers;
    subscribers.publish("before");
    auto first = subscribers.subscribe();
    {
        auto second = subscribers.subscribe();
        subscribers.publish("one");
        EXPECT_EQ(second.next(0s), "one");
        EXPECT_EQ(subscribers.count(), 2u);
    }
    subscribers.publish("two");
    EXPECT_EQ(subscribers.count(), 1u);
    EXPECT_EQ(first.next(0s), "one");
    EXPECT_EQ(first.next(0s), "two");
    EXPECT_EQ(first.next(1ms), std::nullopt);
}

TEST(LinkState, TheFrameQueueKeepsTheNewestSixtyFour) {
    FrameQueue frames;
    for (std::uint8_t i = 0; i < frame_queue_limit + 1; ++i) {
        frames.push({i});
    }
    EXPECT_EQ(frames.size(), frame_queue_limit);
    EXPECT_EQ(frames.receive(0s), std::vector<std::uint8_t>{1});
    frames.wake_all();
    EXPECT_EQ(frames.receive(0s), std::vector<std::uint8_t>{2});
}

}  // namespace
}  // namespace vokta::serial_link
