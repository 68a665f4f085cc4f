#include "desktop/bridge/esp32_route/route_commands.hpp"

#include <string>

#include <gtest/gtest.h>

#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/bridge/esp32_route/data_route_policy.hpp"
#include "desktop/bridge/framed_bulk/testing/recording_usb_link.hpp"
#include "desktop/bridge/serial_link/testing/bridge_on_pty.hpp"
#include "testing/eventually.hpp"
#include "testing/fake_clock.hpp"

namespace vokta::esp32_route {
namespace {

namespace fw = vokta::testing::bridge_firmware;
using Answer = std::pair<bool, std::string>;
using namespace std::chrono_literals;

constexpr std::uint64_t kWallMs = 1'700'000'000'000;

class RouteCommands : public ::testing::Test {
protected:
    void start(fw::FirmwareBehaviour behaviour = {}) {
        firmware_ = std::make_unique<fw::BridgeFirmware>(std::move(behaviour));
        registry_ = vokta::serial_link::testing::registry_for(*firmware_);
        auto link = vokta::serial_link::testing::answered_link(*registry_, *firmware_);
        ASSERT_TRUE(link) << link.error();
        app_.state().manage(policy_);
        app_.state().manage<framed_bulk::UsbLinkHooks>(hooks_);
        route_ = std::make_shared<Esp32RouteState>(registry_, nullptr, RouteEnvironment{&clock_, &wall_, 300ms, {}});
        manage_esp32_route(app_, route_);
    }

    void TearDown() override {
        if (route_) route_->shut_down();
        if (registry_) serial_link::close_active(*registry_);
    }

    Answer call(std::string name) {
        auto recorded = commands::testing::recorded_call(std::move(name), *json::parse("{}"));
        EXPECT_TRUE(commands::dispatch(route_command_entries(), app_, std::move(recorded.call)));
        return recorded.answer->value_or(Answer{false, "no answer"});
    }

    RouteListeners listeners() { return {nullptr, app_.state().get<Esp32RouteControl>()}; }

    const std::string& port() const { return firmware_->port_path(); }

    vokta::testing::FakeMonotonicClock clock_;
    vokta::testing::FakeWallClock wall_{std::chrono::system_clock::time_point(std::chrono::milliseconds(kWallMs))};
    std::shared_ptr<framed_bulk::testing::RecordingUsbLink> hooks_ =
        std::make_shared<framed_bulk::testing::RecordingUsbLink>();
    std::shared_ptr<DataRoutePolicyState> policy_ = std::make_shared<DataRoutePolicyState>();
    std::unique_ptr<fw::BridgeFirmware> firmware_;
    std::shared_ptr<serial_link::BridgeLinkRegistry> registry_;
    std::shared_ptr<Esp32RouteState> route_;
    commands::testing::FakeApp app_;
};

TEST_F(RouteCommands, WithoutTheirStatesTheCommandsAreRefused) {
    for (const char* name : {"data_route_policy", "esp32_route_status", "esp32_route_retry_now"}) {
        const auto [ok, text] = call(name);
        EXPECT_FALSE(ok) << name;
        EXPECT_NE(text.find("state not managed"), std::string::npos) << text;
    }
}

TEST_F(RouteCommands, ThePolicyAnswersItsWordAndGeneration) {
    start();
    EXPECT_EQ(call("data_route_policy"), (Answer{true, R"({"policy":"lanOnly","generation":0})"}));
    (void)policy_->set_intent(DataRoute::Esp32Usb, {});
    (void)policy_->set_intent(DataRoute::Esp32Usb, {});
    EXPECT_EQ(call("data_route_policy"), (Answer{true, R"({"policy":"esp32UsbOnly","generation":1})"}));
}

TEST_F(RouteCommands, TheStatusNamesOnlyWhatIsKnown) {
    start();
    EXPECT_EQ(call("esp32_route_status"),
              (Answer{true, R"({"open":false,"generation":0,"attempt":0,"firmwareTooOld":false,"peerAbsent":false})"}));
    route_->step(port());
    EXPECT_EQ(call("esp32_route_status"),
              (Answer{true, R"({"open":true,"generation":1,"attempt":0,"port":")" + port() +
                                R"(","firmwareTooOld":false,"fwProto":5,"peerAbsent":false})"}));
}

TEST_F(RouteCommands, AFailedAttemptShowsItsRetryAndRetryNowMakesItDue) {
    start(fw::FirmwareBehaviour{.ignores_applink = true});
    route_->step(port());
    route_->step(port());
    const auto failed = call("esp32_route_status");
    ASSERT_TRUE(failed.first) << failed.second;
    const auto key = failed.second.find(R"("nextRetryAt":)");
    ASSERT_NE(key, std::string::npos) << failed.second;
    const auto next = std::stoull(failed.second.substr(key + 14));
    EXPECT_GT(next, kWallMs) << "the second failure waits about 0.5 s";
    EXPECT_EQ(failed.second, R"({"open":false,"generation":0,"attempt":2,"nextRetryAt":)" + std::to_string(next) +
                                 R"(,"port":")" + port() +
                                 R"(","firmwareTooOld":false,"peerAbsent":false,"error":"esp32_applink_arm_failed"})");
    EXPECT_EQ(call("esp32_route_retry_now"), (Answer{true, "null"}));
    EXPECT_EQ(route_->status().next_retry_at, kWallMs);
}

// The route's reader calls into the cursor link, which reads the policy; a change of the policy
// that closes the route joins that reader.
TEST_F(RouteCommands, APolicyChangeClosesTheRouteWhileItsReaderReadsThePolicy) {
    start();
    std::atomic<std::uint64_t> reads{0};
    hooks_->on_reader_call([&] {
        (void)policy_->read();
        ++reads;
    });
    ASSERT_TRUE(policy_->set_intent(DataRoute::Esp32Usb, listeners()));
    route_->step(port());
    ASSERT_TRUE(vokta::testing::eventually([&] { return reads.load() > 0; }));
    ASSERT_TRUE(policy_->set_intent(DataRoute::Lan, listeners()));
    EXPECT_FALSE(route_->status().open);
    EXPECT_EQ(hooks_->link_down(), std::vector<std::uint64_t>{1});
}

}  // namespace
}  // namespace vokta::esp32_route
