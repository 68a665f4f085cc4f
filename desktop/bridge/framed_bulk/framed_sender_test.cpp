#include "desktop/bridge/framed_bulk/framed_sender.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log/testing.hpp"
#include "desktop/bridge/framed_bulk/framed_receiver.hpp"
#include "desktop/bridge/framed_bulk/testing/scripted_transport.hpp"
#include "desktop/bridge/serial_diag/cursor_census.hpp"
#include "testing/eventually.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::framed_bulk {
namespace {

using testing::ScriptedTransport;
using Outcome = std::expected<void, AppLinkError>;

const Outcome ok{};
const Outcome timeout = std::unexpected(AppLinkError::timed_out());
const Outcome closed = std::unexpected(AppLinkError::closed());
const Outcome io = std::unexpected(AppLinkError::io("broken"));

app_link::CursorPacket packet(std::uint8_t n) { return {n, n, n, n, n, n, n, n}; }

std::optional<app_link::AppLinkFrame> frame_of(const testing::WrittenFrame& written) {
    auto bytes = written.bytes;
    return app_link::AppLinkFrame::take_next(bytes);
}

std::vector<std::uint8_t> probe_bytes() { return app_link::probe_frame().encode(); }

TEST(FramedSender, StallsOnTheFourthTimeOutInARow) {
    struct Case {
        const char* name;
        std::vector<Outcome> outcomes;
        bool stalled;
    };
    const Case cases[] = {
        {"three time-outs keep writing", {timeout, timeout, timeout}, false},
        {"the fourth stalls", {timeout, timeout, timeout, timeout}, true},
        {"a success ends the row", {timeout, timeout, timeout, ok, timeout, timeout, timeout}, false},
        {"a closed link or a fault does not end the row", {timeout, timeout, closed, io, timeout, timeout}, true},
    };
    for (const auto& c : cases) {
        auto transport = std::make_shared<ScriptedTransport>();
        transport->script(c.outcomes);
        FramedSender sender(transport, app_link::DataRoute::Esp32Usb, 247);
        for (std::size_t i = 0; i < c.outcomes.size(); ++i) (void)sender.probe();
        EXPECT_EQ(sender.shared()->stalled.load(), c.stalled) << c.name;
    }
}

TEST(FramedSender, AStalledSenderRefusesUntilThePeersBytesComeIn) {
    auto transport = std::make_shared<ScriptedTransport>();
    transport->script({timeout, timeout, timeout, timeout});
    auto sender = new_sender(transport, app_link::DataRoute::Esp32Usb, 247);
    for (int i = 0; i < 4; ++i) (void)sender->probe();
    ASSERT_TRUE(sender->shared()->stalled);
    const auto writes = transport->written().size();
    const auto drops = stalled_drops();

    EXPECT_EQ(sender->send_message(app_link::message::Text{{'h', 'i'}}), timeout);
    EXPECT_EQ(sender->submit_cursor(packet(1), 1, 7), timeout);
    EXPECT_EQ(sender->send_message(app_link::message::Cursor{packet(2)}), timeout);
    EXPECT_EQ(transport->written().size(), writes) << "nothing written while stalled";
    EXPECT_EQ(stalled_drops() - drops, 2u) << "both refused cursor packets are counted";

    // A probe still goes out, and its success does not lift the stall.
    EXPECT_EQ(sender->probe(), ok);
    EXPECT_EQ(transport->written().back().bytes, probe_bytes());
    EXPECT_TRUE(sender->shared()->stalled);

    // One byte from the peer does.
    FramedReceiver receiver(transport, sender->shared());
    transport->queue_read({0x00});
    ASSERT_TRUE(receiver.next_message(std::chrono::milliseconds(200)));
    EXPECT_FALSE(sender->shared()->stalled);
    EXPECT_EQ(sender->submit_cursor(packet(3), 1, 9), ok);
}

TEST(FramedSender, CursorPacketsOnTheBridgeTakeTheLatestWinsPath) {
    auto transport = std::make_shared<ScriptedTransport>();
    FramedSender sender(transport, app_link::DataRoute::Esp32Usb, 247);
    ASSERT_EQ(sender.submit_cursor(packet(5), 1, 123456), ok);
    const auto written = transport->written();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].cursor_path);
    EXPECT_EQ(written[0].latest_wins, 1);
    EXPECT_EQ(written[0].stamp_us, 123456u);
    EXPECT_EQ(frame_of(written[0]), app_link::cursor_frame(packet(5)));
}

// The outbox thread is held inside the write of the first packet while more are offered.
TEST(FramedSender, TheOutboxKeepsOnlyTheLatestPacket) {
    log::testing::CapturedLog captured;
    auto transport = std::make_shared<ScriptedTransport>();
    transport->close_gate();
    auto& census = serial_diag::cursor_census();
    const auto folded = census.folded_outbox.load();
    const auto completed = census.completed_ok.load();
    {
        FramedSender sender(transport, app_link::DataRoute::Lan, 1024);
        ASSERT_EQ(sender.submit_cursor(packet(1), 1, 0), ok);
        ASSERT_TRUE(vokta::testing::eventually([&] { return transport->writes_started() == 1; }));
        // 126 more: the first waits, each of the other 125 replaces the one waiting.
        for (std::uint8_t n = 2; n <= 127; ++n) ASSERT_EQ(sender.submit_cursor(packet(n), 1, 0), ok);
        EXPECT_EQ(sender.shared()->coalesced, 125u);
        transport->open_gate();
        ASSERT_TRUE(vokta::testing::eventually([&] { return transport->written().size() == 2; }));
        EXPECT_EQ(frame_of(transport->written()[0]), app_link::cursor_frame(packet(1)));
        EXPECT_EQ(frame_of(transport->written()[1]), app_link::cursor_frame(packet(127)));
        EXPECT_FALSE(transport->written()[1].cursor_path) << "the outbox writes plain frames";
        ASSERT_TRUE(vokta::testing::eventually([&] { return census.completed_ok.load() - completed == 2; }));
    }
    EXPECT_EQ(census.folded_outbox.load() - folded, 125u);
    const auto logged = captured.find_all("bulk cursor outbox coalesced superseded packets");
    ASSERT_EQ(logged.size(), 2u) << "the first and the 125th";
    EXPECT_EQ(logged[0].field("dropped"), "1");
    EXPECT_EQ(logged[0].field("kind"), "Lan");
    EXPECT_EQ(logged[1].field("dropped"), "125");
}

TEST(FramedSender, AnOutboxWriteOfTwentyMillisecondsIsSlow) {
    struct Case {
        std::chrono::milliseconds takes;
        std::uint64_t slow;
    };
    for (const Case c : {Case{std::chrono::milliseconds(19), 0}, Case{std::chrono::milliseconds(20), 1},
                         Case{std::chrono::milliseconds(250), 1}}) {
        log::testing::CapturedLog captured;
        vokta::testing::FakeMonotonicClock clock;
        auto transport = std::make_shared<ScriptedTransport>();
        transport->on_write([&] { clock.advance(c.takes); });
        FramedSender sender(transport, app_link::DataRoute::Lan, 1024, clock);
        ASSERT_EQ(sender.send_message(app_link::message::Cursor{packet(1)}), ok);
        ASSERT_TRUE(vokta::testing::eventually([&] { return transport->written().size() == 1; }));
        // The count is made before the thread goes back to sleep; the log line tells it is done.
        if (c.slow != 0) {
            const auto event = captured.wait_for("bulk cursor submit slow", std::chrono::seconds(10));
            ASSERT_TRUE(event);
            EXPECT_EQ(event->field("ms"), std::to_string(c.takes.count()));
            EXPECT_EQ(event->field("slow_submit"), "1");
        }
        EXPECT_EQ(sender.shared()->slow_submits, c.slow) << c.takes.count();
    }
}

TEST(FramedSender, OutboxTimeOutsCountTowardTheStall) {
    auto transport = std::make_shared<ScriptedTransport>();
    transport->script({timeout, timeout, timeout, timeout});
    FramedSender sender(transport, app_link::DataRoute::Esp32Usb, 247);
    for (std::uint8_t n = 0; n < 4; ++n) {
        ASSERT_EQ(sender.send_message(app_link::message::Cursor{packet(n)}), ok);
        ASSERT_TRUE(vokta::testing::eventually([&] { return transport->written().size() == n + 1u; }));
    }
    EXPECT_TRUE(vokta::testing::eventually([&] { return sender.shared()->stalled.load(); }));
}

TEST(FramedSender, TextGoesOutAsNumberedChunksOfOneMessage) {
    auto transport = std::make_shared<ScriptedTransport>();
    FramedSender sender(transport, app_link::DataRoute::Esp32Usb, 247);
    ASSERT_EQ(sender.send_message(app_link::message::Text{std::vector<std::uint8_t>(500, 'x')}), ok);
    ASSERT_EQ(sender.send_message(app_link::message::Text{{'y'}}), ok);
    const auto written = transport->written();
    ASSERT_EQ(written.size(), 4u);
    for (std::size_t i = 0; i < written.size(); ++i) {
        const auto frame = frame_of(written[i]);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->type, app_link::frame_type::text);
        const std::uint16_t id = frame->payload[0] | (frame->payload[1] << 8);
        const std::uint16_t index = frame->payload[2] | (frame->payload[3] << 8);
        EXPECT_EQ(id, i < 3 ? 0 : 1) << i;
        EXPECT_EQ(index, i < 3 ? i : 0) << i;
        EXPECT_LE(frame->payload.size(), 247u);
    }
    EXPECT_EQ(FramedSender(transport, app_link::DataRoute::Lan, 2000).frame_limit(), 1024u);
}

TEST(FramedSender, AFailingFrameEndsItsMessage) {
    auto transport = std::make_shared<ScriptedTransport>();
    transport->script({ok, io});
    FramedSender sender(transport, app_link::DataRoute::Esp32Usb, 247);
    EXPECT_EQ(sender.send_message(app_link::message::Text{std::vector<std::uint8_t>(700, 'x')}), io);
    EXPECT_EQ(transport->written().size(), 2u) << "the third and fourth chunks are not sent";
}

}  // namespace
}  // namespace vokta::framed_bulk
