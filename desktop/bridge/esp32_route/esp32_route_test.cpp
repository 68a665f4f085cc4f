#include "desktop/bridge/esp32_route/esp32_route.hpp"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "common/json/decode.hpp"
#include "common/log/testing.hpp"
#include "desktop/bridge/framed_bulk/testing/recording_usb_link.hpp"
#include "desktop/bridge/serial_link/link_ops.hpp"
#include "desktop/bridge/serial_link/testing/bridge_on_pty.hpp"
#include "platform/thread_name.hpp"
#include "testing/eventually.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::esp32_route {
namespace {

namespace fw = vokta::testing::bridge_firmware;
using framed_bulk::testing::RecordingUsbLink;
using vokta::testing::eventually;
using namespace std::chrono_literals;

constexpr std::uint64_t kWallStartMs = 1'700'000'000'000;

Esp32RouteStatus open_status(std::uint64_t generation, const std::string& port, std::uint32_t proto) {
    Esp32RouteStatus status;
    status.open = true;
    status.generation = generation;
    status.port = port;
    status.fw_proto = proto;
    return status;
}

Esp32RouteStatus closed_status(std::uint64_t generation) {
    Esp32RouteStatus status;
    status.generation = generation;
    return status;
}

class Esp32Route : public ::testing::Test {
protected:
    // The board answers at once; one that does not ack app-link mode costs the short arm wait.
    void start(fw::FirmwareBehaviour behaviour = {}, bool ping = true) {
        firmware_ = std::make_unique<fw::BridgeFirmware>(std::move(behaviour));
        registry_ = vokta::serial_link::testing::registry_for(*firmware_);
        if (ping) {
            auto link = vokta::serial_link::testing::answered_link(*registry_, *firmware_);
            ASSERT_TRUE(link) << link.error();
            link_ = *link;
        } else {
            auto link = serial_link::open_bridge_port(*registry_, firmware_->port_path());
            ASSERT_TRUE(link) << link.error();
            link_ = *link;
        }
        environment_.arm_wait = 300ms;
        route_ = std::make_unique<Esp32RouteState>(registry_, hooks_, environment_);
    }

    void TearDown() override {
        route_.reset();
        if (registry_) serial_link::close_active(*registry_);
    }

    const std::string& port() const { return firmware_->port_path(); }

    std::size_t commands_named(std::string_view name) const {
        const auto commands = firmware_->commands();
        return static_cast<std::size_t>(
            std::count_if(commands.begin(), commands.end(), [&](const auto& c) { return c.text == name; }));
    }

    std::size_t frames_of_type(std::uint8_t type) const {
        const auto frames = firmware_->app_link_frames();
        return static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(),
                                                      [&](const auto& f) { return f.frame && f.frame->type == type; }));
    }

    // Opens the route and waits for its reader's first quiet read: the reader has read the clock
    // before the test moves it.
    void open_route() {
        route_->step(port());
        ASSERT_TRUE(route_->status().open);
        ASSERT_TRUE(eventually([&] { return hooks_->idle_ticks() > 0; }));
    }

    // Two more quiet reads of the reader: it has looked at the clock since the test moved it.
    void await_reader_pass() {
        const auto ticks = hooks_->idle_ticks();
        ASSERT_TRUE(eventually([&] { return hooks_->idle_ticks() >= ticks + 2; }));
    }

    // Whatever the reader wrote before now has reached the board: a text sent after it arrives.
    void fence() {
        const auto texts = frames_of_type(app_link::frame_type::text);
        ASSERT_TRUE(hooks_->sender()->send_message(app_link::message::Text{{'f'}}));
        ASSERT_TRUE(eventually([&] { return frames_of_type(app_link::frame_type::text) == texts + 1; }));
    }

    void at(std::chrono::milliseconds since_open) { clock_.set(opened_at_ + since_open); }

    std::uint64_t wall_now_ms() const {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(wall_.now().time_since_epoch()).count());
    }

    vokta::testing::FakeMonotonicClock clock_;
    vokta::testing::FakeWallClock wall_{std::chrono::system_clock::time_point(std::chrono::milliseconds(kWallStartMs))};
    std::chrono::steady_clock::time_point opened_at_ = clock_.now();
    RouteEnvironment environment_{&clock_, &wall_, arm_timeout, {}};
    std::shared_ptr<RecordingUsbLink> hooks_ = std::make_shared<RecordingUsbLink>();
    std::unique_ptr<fw::BridgeFirmware> firmware_;
    std::shared_ptr<serial_link::BridgeLinkRegistry> registry_;
    std::shared_ptr<serial_link::SerialLink> link_;
    std::unique_ptr<Esp32RouteState> route_;
};

TEST_F(Esp32Route, OpensOnTheLinkCarriesMessagesAndCloses) {
    log::testing::CapturedLog captured;
    start();
    route_->step(port());
    EXPECT_EQ(route_->status(), open_status(1, port(), 5));
    EXPECT_EQ(commands_named("ENABLE_APPLINK"), 1u);
    EXPECT_EQ(hooks_->attached(), std::vector<std::uint64_t>{1});
    const auto sender = hooks_->sender();
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->frame_limit(), route_frame_limit);
    EXPECT_EQ(sender->kind(), app_link::DataRoute::Esp32Usb);
    ASSERT_TRUE(eventually([&] { return hooks_->idle_ticks() > 0; }));
    EXPECT_EQ(hooks_->tick_thread(), std::string("vokta-esp32-link").substr(0, platform::max_thread_name_bytes()));

    // Both ways: a text from the phone app reaches the cursor link, the sender's reach the board.
    firmware_->send_frame(
        {app_link::frame_type::text, app_link::text_first_chunk | app_link::text_last_chunk, {0, 0, 0, 0, 'h', 'i'}});
    ASSERT_TRUE(eventually([&] { return hooks_->messages().size() == 1; }));
    EXPECT_EQ(hooks_->messages()[0].generation, 1u);
    EXPECT_EQ(hooks_->messages()[0].message, app_link::AppLinkMessage(app_link::message::Text{{'h', 'i'}}));
    fence();

    // The same port again keeps the route as it is.
    route_->step(port());
    EXPECT_EQ(route_->status().generation, 1u);
    EXPECT_EQ(commands_named("ENABLE_APPLINK"), 1u);

    route_->step(std::nullopt);
    EXPECT_EQ(route_->status(), closed_status(1));
    EXPECT_EQ(hooks_->link_down(), std::vector<std::uint64_t>{1}) << "the reader was joined";
    const auto closing = captured.find("esp32 data route closing");
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->field("port"), port());
    EXPECT_TRUE(captured.find("esp32 data route open"));
}

TEST_F(Esp32Route, AnOpenRouteIsReArmedAfterTheBoardRestartsWithoutANewGeneration) {
    log::testing::CapturedLog captured;
    start();
    route_->step(port());
    ASSERT_TRUE(route_->status().open);
    firmware_->reenumerate();
    ASSERT_TRUE(eventually([&] { return !link_->state->applink_armed.load(); }));
    route_->step(port());
    EXPECT_TRUE(link_->state->applink_armed);
    EXPECT_EQ(commands_named("ENABLE_APPLINK"), 2u);
    EXPECT_TRUE(captured.find("esp32 data route re-armed after a firmware reboot"));
    EXPECT_EQ(route_->status().generation, 1u);
    EXPECT_EQ(hooks_->attached(), std::vector<std::uint64_t>{1});
}

TEST_F(Esp32Route, FirmwareBelowProtocolThreeIsTooOldAndNotRetried) {
    start(fw::FirmwareBehaviour{.identity = {.protocol = 2}});
    route_->step(port());
    const auto status = route_->status();
    Esp32RouteStatus too_old;
    too_old.port = port();
    too_old.firmware_too_old = true;
    too_old.fw_proto = 2;
    EXPECT_EQ(status, too_old);
    EXPECT_EQ(json::to_string(json::encode(status)), R"({"open":false,"generation":0,"attempt":0,"port":")" + port() +
                                                         R"(","firmwareTooOld":true,"fwProto":2,"peerAbsent":false})");
    EXPECT_EQ(commands_named("ENABLE_APPLINK"), 0u);
    EXPECT_TRUE(hooks_->attached().empty());
}

TEST_F(Esp32Route, WithoutAHandshakeOrALinkNothingHappens) {
    start({}, false);
    for (const auto& wanted : {std::optional<std::string>(port()), std::optional<std::string>("/dev/elsewhere")}) {
        route_->step(wanted);
        EXPECT_EQ(route_->status(), Esp32RouteStatus{});
    }
    EXPECT_TRUE(firmware_->commands().empty());
    route_->retry_now();
    EXPECT_EQ(route_->status(), Esp32RouteStatus{}) << "a retry now without a retry changes nothing";
}

TEST_F(Esp32Route, AFirmwareThatDoesNotAckIsRetriedAfterTheBackOff) {
    log::testing::CapturedLog captured;
    start(fw::FirmwareBehaviour{.ignores_applink = true});
    const auto expect_retry = [&](std::uint32_t attempt, double base_s) {
        const auto status = route_->status();
        EXPECT_FALSE(status.open);
        EXPECT_EQ(status.attempt, attempt);
        EXPECT_EQ(status.error, std::string(applink_arm_failed));
        EXPECT_EQ(status.port, port());
        ASSERT_TRUE(status.next_retry_at);
        const auto wait_ms = static_cast<double>(*status.next_retry_at - wall_now_ms());
        EXPECT_GE(wait_ms, base_s * 800 - 1) << attempt;
        EXPECT_LE(wait_ms, base_s * 1200) << attempt;
    };
    route_->step(port());
    expect_retry(1, 0);
    const auto warned = captured.find("esp32 data route: firmware did not ack ENABLE_APPLINK");
    ASSERT_TRUE(warned);
    EXPECT_EQ(warned->level, log::Level::Warn);
    route_->step(port());  // the first back-off is none
    expect_retry(2, 0.5);
    route_->step(port());  // too early: nothing is tried
    ASSERT_TRUE(vokta::serial_link::testing::commands_arrived(*link_, *firmware_));
    EXPECT_EQ(commands_named("ENABLE_APPLINK"), 2u);
    clock_.advance(610ms);
    route_->step(port());
    expect_retry(3, 1);
    // A retry now is due at once and keeps the count.
    route_->retry_now();
    EXPECT_EQ(route_->status().next_retry_at, wall_now_ms());
    EXPECT_EQ(route_->status().attempt, 3u);
    route_->step(port());
    expect_retry(4, 2);
    ASSERT_TRUE(vokta::serial_link::testing::commands_arrived(*link_, *firmware_));
    EXPECT_EQ(commands_named("ENABLE_APPLINK"), 4u);
}

TEST_F(Esp32Route, AReaderThatEndedIsRecordedAndTheRouteReopens) {
    log::testing::CapturedLog captured;
    start();
    route_->step(port());
    serial_link::close_active(*registry_);
    ASSERT_TRUE(eventually([&] { return hooks_->link_down() == std::vector<std::uint64_t>{1}; }));
    EXPECT_TRUE(captured.find("esp32 data route: serial link closed"));
    route_->step(port());
    auto status = route_->status();
    EXPECT_FALSE(status.open);
    EXPECT_EQ(status.error, std::string(reader_closed));
    EXPECT_EQ(status.attempt, 1u);
    EXPECT_EQ(status.next_retry_at, wall_now_ms()) << "the first back-off is none";

    // The link comes back: the next step opens a new route, which the phone app's answer clears.
    auto link = vokta::serial_link::testing::answered_link(*registry_, *firmware_);
    ASSERT_TRUE(link) << link.error();
    route_->step(port());
    status = route_->status();
    EXPECT_TRUE(status.open);
    EXPECT_EQ(status.generation, 2u);
    EXPECT_EQ(status.attempt, 1u) << "an open does not reset the count";
    route_->note_peer_traffic(1);
    EXPECT_EQ(route_->status().attempt, 1u) << "an old generation changes nothing";
    route_->note_peer_traffic(2);
    EXPECT_EQ(route_->status().attempt, 0u);
}

TEST_F(Esp32Route, AReaderThatCouldNotStartIsReplacedInTheNextStep) {
    log::testing::CapturedLog captured;
    int spawns = 0;
    environment_.spawn = [&](std::function<void()> body) -> std::expected<std::thread, std::string> {
        if (spawns++ == 0) return std::unexpected(std::string("no threads left"));
        return std::thread(std::move(body));
    };
    start();
    route_->step(port());
    EXPECT_TRUE(captured.find("spawn esp32 data route reader failed: no threads left"));
    EXPECT_EQ(hooks_->detached(), std::vector<std::uint64_t>{1});
    EXPECT_TRUE(route_->status().open);
    route_->step(port());
    const auto status = route_->status();
    EXPECT_TRUE(status.open);
    EXPECT_EQ(status.generation, 2u);
    EXPECT_EQ(status.attempt, 1u);
    EXPECT_EQ(hooks_->attached(), (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(Esp32Route, ASilentPhoneAppIsProbedAndReportedAbsent) {
    log::testing::CapturedLog captured;
    start();
    open_route();
    const auto absent_reports = [&] {
        return captured.find_all("esp32 data route: no App traffic (peer absent)").size();
    };
    const auto probes = [&] { return frames_of_type(app_link::frame_type::probe); };

    at(5900ms);
    await_reader_pass();
    fence();
    EXPECT_EQ(probes(), 0u);
    at(6000ms);
    ASSERT_TRUE(eventually([&] { return probes() == 1; })) << "the first probe after 6 s";
    at(7900ms);
    await_reader_pass();
    EXPECT_FALSE(route_->status().peer_absent);
    at(8000ms);
    ASSERT_TRUE(eventually([&] { return route_->status().peer_absent; })) << "absent after 8 s";
    at(10900ms);
    await_reader_pass();
    fence();
    EXPECT_EQ(probes(), 1u) << "at most one probe in 5 s";
    at(11000ms);
    ASSERT_TRUE(eventually([&] { return probes() == 2; }));
    at(15000ms);
    await_reader_pass();
    EXPECT_EQ(absent_reports(), 1u) << "reported once";

    // A message clears the absence; the next 8 s of silence report it again.
    firmware_->send_frame({app_link::frame_type::cursor, 0, std::vector<std::uint8_t>(8, 1)});
    ASSERT_TRUE(eventually([&] { return !route_->status().peer_absent; }));
    at(22900ms);
    await_reader_pass();
    EXPECT_FALSE(route_->status().peer_absent);
    at(23000ms);
    ASSERT_TRUE(eventually([&] { return absent_reports() == 2; }));
}

TEST_F(Esp32Route, TheAnswerToAProbeLiftsAStalledSender) {
    start(fw::FirmwareBehaviour{.phone_answers_probes = true});
    open_route();
    const auto sender = hooks_->sender();
    ASSERT_TRUE(sender);
    for (int i = 0; i < 4; ++i) sender->shared()->note_write(std::unexpected(serial_link::AppLinkError::timed_out()));
    ASSERT_EQ(sender->send_message(app_link::message::Text{{'x'}}),
              std::unexpected(serial_link::AppLinkError::timed_out()));
    at(6000ms);
    ASSERT_TRUE(eventually([&] { return !sender->shared()->stalled.load(); }));
    EXPECT_TRUE(sender->send_message(app_link::message::Text{{'x'}}));
    EXPECT_EQ(frames_of_type(app_link::frame_type::probe), 1u);
}

TEST_F(Esp32Route, ShutDownClosesForGood) {
    start();
    open_route();
    route_->shut_down();
    EXPECT_EQ(hooks_->link_down(), std::vector<std::uint64_t>{1});
    route_->step(port());
    EXPECT_FALSE(route_->status().open);
    EXPECT_EQ(hooks_->attached(), std::vector<std::uint64_t>{1});
}

}  // namespace
}  // namespace vokta::esp32_route
