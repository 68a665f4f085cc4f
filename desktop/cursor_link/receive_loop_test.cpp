// The cursor-link socket: the port it binds, what a datagram must look like to reach the
// dispatcher, the route gate, and the peer time-out.
#include "desktop/cursor_link/receive_loop.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "desktop/cursor_link/bridge_attachment.hpp"
#include "desktop/cursor_link/dispatcher.hpp"
#include "desktop/cursor_link/link_test_support.hpp"
#include "desktop/cursor_link/route_test_support.hpp"
#include "desktop/cursor_link/trust_store.hpp"
#include "testing/eventually.hpp"

namespace vokta::cursor_link {
namespace {

using namespace std::chrono_literals;
using testing::LinkRig;
using testing::Phone;
using testing::exchange;

constexpr std::string_view old_hello = R"(HELLO x {"protocol":0})";

TEST(CursorPort, ComesFromTheEnvironmentWhenItIsA16BitNumber) {
    struct Case {
        const char* label;
        std::optional<std::string> value;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"unset", std::nullopt, 8422}, {"empty", "", 8422},
        {"a lone plus", "+", 8422},    {"negative", "-9000", 8422},
        {"too big", "65536", 8422},    {"letters", "90a0", 8422},
        {"plus sign", "+9000", 9000},  {"blanks around", " 9000\t", 9000},
        {"top", "65535", 65535},       {"zero", "0", 0},
    };
    for (const auto& c : cases) {
        auto environment = std::make_shared<platform::MapEnvironment>();
        if (c.value) environment->set("VOKTA_CURSOR_PORT", *c.value);
        const platform::ScopedEnvironment scope(environment);
        EXPECT_EQ(chosen_cursor_port(), c.port) << c.label;
    }
}

TEST(CursorPort, ASystemChosenPortIsTheOneRecordedAndAnswered) {
    LinkRig rig;
    EXPECT_NE(rig.port, 0);
    EXPECT_EQ(rig.state->cursor_port(), rig.port);
    const Phone phone(rig.port);
    EXPECT_TRUE(exchange(phone, old_hello, rig.port));
}

TEST(CursorPort, WhenTheDefaultPortIsTakenTheSystemChoosesOne) {
    // Whoever holds 8422 (this test, or another program) keeps it while the link starts.
    auto holder = platform::bind_udp_v4(kDefaultCursorPort);
    LinkRig rig(false);
    {
        const platform::ScopedEnvironment scope(std::make_shared<platform::MapEnvironment>());
        auto started = rig.link->start_udp(rig.app);
        ASSERT_TRUE(started) << started.error();
        rig.port = *started;
    }
    EXPECT_NE(rig.port, kDefaultCursorPort);
    EXPECT_EQ(rig.state->cursor_port(), rig.port);
}

TEST(CursorPort, BindFailuresAreReportedWithTheirPrefix) {
    LinkRig rig(false);
    const SocketOpener refuse = [](std::uint16_t) -> platform::Result<std::shared_ptr<LinkSocket>> {
        return std::unexpected(platform::Error{0, "no network"});
    };
    EXPECT_EQ(rig.link->start_udp(rig.app, refuse),
              std::unexpected(std::string("bind cursor-link socket: no network")));
    EXPECT_EQ(rig.state->cursor_port(), std::nullopt);
}

TEST(ReceiveLoop, DatagramsUpToTheBufferAreReadAndLongerOnesDropped) {
    LinkRig rig;
    const Phone phone(rig.port);
    const auto padded = [](std::size_t size) {
        std::string text(old_hello);
        text.resize(size, ' ');  // trailing blanks are trimmed away
        return text;
    };
    EXPECT_TRUE(exchange(phone, padded(8192), rig.port)) << "8192 bytes";
    EXPECT_FALSE(exchange(phone, padded(8193), rig.port)) << "8193 bytes";
    EXPECT_FALSE(exchange(phone, padded(9000), rig.port)) << "9000 bytes";
    EXPECT_TRUE(exchange(phone, padded(100), rig.port)) << "the loop goes on after a drop";
}

// A socket that hands out a script of receive failures, then waits until it is woken (the link's
// stop) and times out.
class ScriptedLinkSocket final : public LinkSocket {
public:
    explicit ScriptedLinkSocket(std::vector<ReceiveFailure> script) : script_(std::move(script)) {}
    platform::Result<void> set_receive_timeout(std::chrono::milliseconds) override { return {}; }
    platform::Result<std::uint16_t> local_port() override { return 40000; }
    std::expected<Datagram, ReceiveFailure> receive(std::span<std::uint8_t>,
                                                    std::optional<std::chrono::milliseconds>) override {
        std::unique_lock lock(mutex_);
        if (next_ < script_.size()) {
            return std::unexpected(script_[next_++]);
        }
        drained_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return woken_; });
        return std::unexpected(ReceiveFailure::TimedOut);
    }
    void wake() override {
        const std::scoped_lock lock(mutex_);
        woken_ = true;
        changed_.notify_all();
    }
    platform::Result<void> send_to(const LanAddress&, std::span<const std::uint8_t>) override { return {}; }
    bool wait_drained() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return drained_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ReceiveFailure> script_;
    std::size_t next_ = 0;
    bool drained_ = false;
    bool woken_ = false;
};

TEST(ReceiveLoop, OnlyASocketFaultPausesTheLoopNotAnOverlongDatagram) {
    struct Pauses {
        std::mutex mutex;
        std::vector<std::chrono::milliseconds> taken;
    };
    const auto pauses = std::make_shared<Pauses>();
    LinkServices services;
    services.pause = [pauses](std::chrono::milliseconds length) {
        const std::scoped_lock lock(pauses->mutex);
        pauses->taken.push_back(length);
    };
    services.cal_log = [](std::string_view, std::string_view) {};
    CursorLink link(std::make_shared<CursorLinkState>(std::make_shared<CursorSampleSlot>()), std::move(services));
    const auto socket = std::make_shared<ScriptedLinkSocket>(
        std::vector{ReceiveFailure::Truncated, ReceiveFailure::TimedOut, ReceiveFailure::Truncated,
                    ReceiveFailure::Failed, ReceiveFailure::Truncated});
    commands::testing::FakeApp app;
    ASSERT_TRUE(
        link.start_udp(app, [&](std::uint16_t) -> platform::Result<std::shared_ptr<LinkSocket>> { return socket; }));
    ASSERT_TRUE(socket->wait_drained());
    link.stop_receiving();
    const std::scoped_lock lock(pauses->mutex);
    EXPECT_EQ(pauses->taken, std::vector{kReceiveFailurePause}) << "one pause, for the socket fault";
}

TEST(ReceiveLoop, UnicodeWhiteSpaceAroundAMessageIsTrimmed) {
    struct Case {
        const char* label;
        std::string around;
        bool answered;
    };
    const Case cases[] = {
        {"no-break space", "\u00A0", true}, {"ideographic space", "\u3000", true},
        {"line separator", "\u2028", true}, {"next line", "\u0085", true},
        {"line end", "\r\n", true},         {"zero width space is no white space", "\u200B", false},
    };
    LinkRig rig;
    for (const auto& c : cases) {
        const Phone phone(rig.port, testing::fresh_loopback());  // the answer is a refusal
        EXPECT_EQ(exchange(phone, c.around + std::string(old_hello) + c.around, rig.port).has_value(), c.answered)
            << c.label;
    }
}

TEST(ReceiveLoop, InvalidUtf8IsReplacedAndTheMessageGoesOn) {
    LinkRig rig;
    const Phone phone(rig.port);
    ASSERT_TRUE(exchange(phone,
                         "HELLO x {\"appVersion\":\"a\xFF"
                         "b\",\"protocol\":0}",
                         rig.port));
    const auto events = rig.link_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find("\"appVersion\":\"a\xEF\xBF\xBD"
                             "b\""),
              std::string::npos)
        << events[0];
}

TEST(ReceiveLoop, TheRouteGateLetsOnlyTheSelectedRouteThrough) {
    LinkRig rig(false);
    const auto socket = std::make_shared<testing::RecordingSocket>();
    DatagramHandler handler(*rig.link, socket);
    const auto from = LanAddress::v4({127, 0, 0, 1}, 40000);
    const auto bytes = [](std::string_view text) {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    rig.state->lock()->bridge_route_active = true;
    handler.handle(rig.app, bytes(old_hello), from);
    EXPECT_TRUE(socket->sent().empty()) << "LAN while the bridge route is selected";
    rig.state->lock()->bridge_route_active = false;
    handler.handle(rig.app, bytes(old_hello), from);
    EXPECT_EQ(socket->sent().size(), 1u) << "LAN while the LAN route is selected";

    auto transport = std::make_shared<framed_bulk::testing::ScriptedTransport>();
    const auto sender = framed_bulk::new_sender(transport, app_link::DataRoute::Esp32Usb, 247);
    struct Case {
        const char* label;
        bool bridge_route_active;
        bool flag;
        bool answered;
    };
    const Case cases[] = {
        {"flagged bridge origin over the bridge route", true, true, true},
        {"unflagged bridge origin over the bridge route", true, false, false},
        {"bridge origin over the LAN route", false, true, false},
    };
    for (const auto& c : cases) {
        rig.state->lock()->bridge_route_active = c.bridge_route_active;
        const auto before = transport->written().size();
        dispatch_message(*rig.link, old_hello, BridgeOrigin{sender, c.flag}, rig.app);
        EXPECT_EQ(transport->written().size() > before, c.answered) << c.label;
    }
    const auto texts = testing::bridge_texts(*transport);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].starts_with("HI {")) << texts[0];
}

// A socket no datagram comes to. A wait without end lasts until wake(); a bounded one ends as
// though its time had passed (after a moment, so the loop does not spin). Counts the receives.
class QuietLinkSocket final : public LinkSocket {
public:
    platform::Result<void> set_receive_timeout(std::chrono::milliseconds) override { return {}; }
    platform::Result<std::uint16_t> local_port() override { return 40000; }
    platform::Result<void> send_to(const LanAddress&, std::span<const std::uint8_t>) override { return {}; }
    std::expected<Datagram, ReceiveFailure> receive(std::span<std::uint8_t>,
                                                    std::optional<std::chrono::milliseconds> wait) override {
        std::unique_lock lock(mutex_);
        ++receives_;
        if (wait) {
            changed_.wait_for(lock, 1ms, [&] { return woken_; });
        } else {
            waiting_without_end_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return woken_; });
            waiting_without_end_ = false;
        }
        woken_ = false;
        return std::unexpected(ReceiveFailure::TimedOut);
    }
    void wake() override {
        const std::scoped_lock lock(mutex_);
        woken_ = true;
        changed_.notify_all();
    }
    // True once a receive waits without end.
    bool wait_blocked() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return waiting_without_end_; });
    }
    std::size_t receives() {
        const std::scoped_lock lock(mutex_);
        return receives_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t receives_ = 0;
    bool waiting_without_end_ = false;
    bool woken_ = false;
};

struct Liveness : ::testing::Test {
    LinkRig rig{false};

    void link_lan_phone(Instant at) {
        auto fields = rig.state->lock();
        cursor_link::testing::link_peer(*fields, {false, false, false, testing::Reply::Lan, true}, at);
    }

    std::shared_ptr<QuietLinkSocket> start_quiet() {
        auto socket = std::make_shared<QuietLinkSocket>();
        const auto started = rig.link->start_udp(
            rig.app, [&](std::uint16_t) -> platform::Result<std::shared_ptr<LinkSocket>> { return socket; });
        EXPECT_TRUE(started) << started.error();
        return socket;
    }
};

TEST_F(Liveness, ALanPeerLastHeardMoreThanSixSecondsAgoIsEnded) {
    link_lan_phone(testing::rig_start);
    rig.clock.advance(6s);
    check_peer_liveness(*rig.link, rig.app);
    EXPECT_TRUE(rig.state->lock()->peer->lan_clock) << "6.0 s is not yet a time-out";
    EXPECT_TRUE(rig.link_events().empty());

    rig.clock.advance(500ms);
    check_peer_liveness(*rig.link, rig.app);
    EXPECT_FALSE(rig.state->lock()->peer);
    EXPECT_EQ(rig.state->lock()->switch_reason, SwitchReason::LanLost);
    EXPECT_EQ(rig.cal->all(), std::vector<std::string>{"[PC] peer timeout — calibration aborted"});
    EXPECT_EQ(rig.link_events(), std::vector<std::string>{R"({"phase":"offline","switchReason":"lanLost"})"});

    check_peer_liveness(*rig.link, rig.app);
    EXPECT_EQ(rig.link_events().size(), 1u) << "one offline event";
}

TEST_F(Liveness, ABridgeRouteStillLiveKeepsThePhoneConnected) {
    {
        auto fields = rig.state->lock();
        cursor_link::testing::link_peer(*fields, {true, true, true, testing::Reply::Lan, true}, testing::rig_start);
        fields->peer->bridge_clock = testing::rig_start + 5s;
    }
    rig.clock.advance(6500ms);
    check_peer_liveness(*rig.link, rig.app);
    EXPECT_TRUE(rig.cal->all().empty());
    const auto events = rig.link_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].find(R"("phase":"connected")"), std::string::npos) << events[0];
    EXPECT_NE(events[0].find(R"("switchReason":"lanLost")"), std::string::npos) << events[0];
}

TEST_F(Liveness, BothRoutesEndingInOnePassLeaveTheBridgeAsTheReason) {
    for (const bool bridge_selected : {false, true}) {
        {
            auto fields = rig.state->lock();
            cursor_link::testing::link_peer(*fields, {bridge_selected, true, true, testing::Reply::Lan, true},
                                            rig.clock.now());
        }
        const auto events_before = rig.link_events().size();
        rig.clock.advance(6500ms);
        check_peer_liveness(*rig.link, rig.app);
        EXPECT_FALSE(rig.state->lock()->peer) << bridge_selected;
        const auto events = rig.link_events();
        ASSERT_EQ(events.size(), events_before + 1) << bridge_selected;
        EXPECT_EQ(events.back(), R"({"phase":"offline","switchReason":"usbLost"})") << bridge_selected;
    }
}

TEST_F(Liveness, WithoutALinkedPhoneNothingTimesOut) {
    rig.clock.advance(1h);
    check_peer_liveness(*rig.link, rig.app);
    EXPECT_TRUE(rig.link_events().empty());
    EXPECT_TRUE(rig.cal->all().empty());
}

TEST_F(Liveness, TheReceiveLoopWatchesWhileIdle) {
    rig.start();
    link_lan_phone(testing::rig_start);
    // Recorded from this thread, as the bridge route's reader records one.
    rig.link->watch_peer_liveness();
    rig.clock.advance(6500ms);
    EXPECT_TRUE(vokta::testing::eventually([&] { return rig.link_events().size() == 1; }));
    EXPECT_FALSE(rig.state->lock()->peer);
}

TEST_F(Liveness, WithoutAPeerTheReceiveLoopWaitsUntilADatagramOrAWake) {
    const auto socket = start_quiet();
    ASSERT_TRUE(socket->wait_blocked());
    rig.clock.advance(1h);
    EXPECT_EQ(socket->receives(), 1u) << "no wake-up while there is nothing to watch";
}

TEST_F(Liveness, APeerLinkedOverTheBridgeWakesTheWaitingLoopToWatchIt) {
    const auto socket = start_quiet();
    ASSERT_TRUE(socket->wait_blocked());
    auto transport = std::make_shared<framed_bulk::testing::ScriptedTransport>();
    const auto sender = framed_bulk::new_sender(transport, app_link::DataRoute::Esp32Usb, 247);
    rig.state->lock()->bridge_route_active = true;
    attach_usb_link(*rig.state, 7, sender);
    ASSERT_EQ(save_trust_store(rig.files.files, TrustedDevice{"dk1", "s3cret", "Old", "1.0", "t"}), std::nullopt);
    // The bridge route's reader thread hands its messages to the dispatcher; this thread stands in.
    dispatch_message(*rig.link, R"(HELLO - {"protocol":1,"deviceKey":"dk1","features":["usb-link-v1"]})",
                     BridgeOrigin{sender, true}, rig.app);
    ASSERT_TRUE(rig.state->lock()->peer);
    rig.clock.advance(6500ms);
    // The peer is dropped before the offline event goes out, so the event is what to wait for.
    EXPECT_TRUE(vokta::testing::eventually(
        [&] { return rig.last_link_event_is(R"({"phase":"offline","switchReason":"usbLost"})"); }));
    EXPECT_FALSE(rig.state->lock()->peer);
    EXPECT_GT(socket->receives(), 1u);
}

}  // namespace
}  // namespace vokta::cursor_link
