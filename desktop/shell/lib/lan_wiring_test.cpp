// The cursor link's pairing offer as the program wires it: it names the interface the LAN
// selection picked and carries that offer's QR code, or fails while no interface is selected.
// The LAN server's iOS check reports go to the engine's trace while its switch is on: a paired
// page's as it sent it, an unpaired page's under its own key.
#include "desktop/shell/lib/lan_wiring.hpp"

#include <gtest/gtest.h>

#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/cursor_link/pairing.hpp"
#include "desktop/lan/services/lan_network_state.hpp"
#include "desktop/lan/services/lan_network_test_support.hpp"
#include "desktop/lan/services/lan_server_test_support.hpp"
#include "desktop/lan/services/qr_svg.hpp"
#include "desktop/runtime_engine/native_loop/engine_bridge.hpp"
#include "desktop/runtime_engine/native_loop/testing/bridge_rig.hpp"
#include "platform/environment.hpp"
#include "testing/eventually.hpp"

namespace vokta::lib {
namespace {

class OfferOverTheLan : public ::testing::Test {
protected:
    OfferOverTheLan() {
        cursor_link::LinkServices services;
        services.bundled_app_version = [] { return std::string("1.0.0"); };
        use_lan_services(services, registry_);
        link_ = std::make_shared<cursor_link::CursorLink>(std::make_shared<cursor_link::CursorLinkState>(),
                                                          std::move(services));
        const platform::ScopedEnvironment environment(
            std::make_shared<platform::MapEnvironment>(platform::MapEnvironment{{"VOKTA_CURSOR_PORT", "0"}}));
        const auto started = link_->start_udp(app_);
        EXPECT_TRUE(started) << started.error();
    }
    ~OfferOverTheLan() override { link_->stop_receiving(); }

    commands::testing::FakeApp app_;
    std::shared_ptr<platform::window_shell::StateRegistry> registry_ =
        std::make_shared<platform::window_shell::StateRegistry>();
    std::shared_ptr<cursor_link::CursorLink> link_;
    lan_network::testing::FakeMachine machine_;
};

TEST_F(OfferOverTheLan, NamesTheSelectedInterfaceAndCarriesItsQrCode) {
    machine_.set({lan_network::testing::adapter("eth0", 6, lan_network::testing::ip(192, 168, 77, 5), true)});
    const auto selection = lan_network::load_persisted_selection(std::nullopt, machine_.sources());
    registry_->manage(selection);
    // The offer's own rescan finds the interface: nothing was scanned before.
    const auto offer = cursor_link::start_pairing_offer(*link_);
    ASSERT_TRUE(offer) << offer.error();
    EXPECT_EQ(offer->host, "192.168.77.5");
    EXPECT_NE(offer->payload.find(R"("host":"192.168.77.5")"), std::string::npos) << offer->payload;
    EXPECT_EQ(offer->qr_svg, lan_upload::qr_svg(offer->payload));

    machine_.set({});
    const auto none = cursor_link::start_pairing_offer(*link_);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "no_lan_candidate");
}

TEST_F(OfferOverTheLan, WithoutTheSelectionThereIsNoInterfaceToOffer) {
    const auto offer = cursor_link::start_pairing_offer(*link_);
    ASSERT_FALSE(offer);
    EXPECT_EQ(offer.error(), "no_lan_candidate");
}

TEST(LanServerWiring, IosCheckReportsAreTracedWhileTheEngineTraceIsOn) {
    const auto registry = std::make_shared<platform::window_shell::StateRegistry>();
    const auto server = make_lan_server(std::make_shared<std::atomic<platform::window_shell::AppHandle*>>(nullptr),
                                        cursor_link::AppFiles{}, nullptr, registry);
    const auto& services = server->services();
    ASSERT_TRUE(services.io_log_json && services.io_log_on);
    EXPECT_FALSE(services.io_log_on()) << "no engine yet";
    const auto bridge = std::make_shared<runtime_engine::native_loop::EngineBridgeState>(
        runtime_engine::native_loop::EngineBridgeServices{});
    registry->manage(bridge);
    EXPECT_FALSE(services.io_log_on());
    bridge->set_io_log(true);
    EXPECT_TRUE(services.io_log_on());
}

// Over the server as the program makes it, to a native engine whose trace is on.
TEST(LanServerWiring, IosCheckReportsWithATokenAndWithoutReachTheEngineTrace) {
    using namespace std::chrono_literals;
    runtime_engine::native_loop::testing::BridgeRig rig;
    const auto bridge = std::make_shared<runtime_engine::native_loop::EngineBridgeState>(rig.services());
    const auto registry = std::make_shared<platform::window_shell::StateRegistry>();
    registry->manage(bridge);
    ASSERT_TRUE(bridge->start(std::nullopt));
    bridge->set_io_log(true);
    ASSERT_TRUE(bridge->submit(runtime_engine::engine_bridge::events::IoLogChanged{}, 0));

    const auto server = make_lan_server(std::make_shared<std::atomic<platform::window_shell::AppHandle*>>(nullptr),
                                        cursor_link::AppFiles{}, nullptr, registry);
    const auto port = server->start(0, "127.0.0.1");
    ASSERT_TRUE(port) << port.error();
    const std::string token(32, 'i');
    server->state()->add_token(lan_upload::TokenKind::ios_check, token, platform::system_monotonic_clock().now());
    const auto report = [&](std::string_view target, std::string_view body) {
        lan_upload::testing::RawClient client(*port);
        client.send(lan_upload::testing::request_head("POST", target, body.size()));
        client.send(body);
        return client.answer();
    };
    struct Case {
        std::string target;
        std::string body;
        std::string answer;
    };
    const Case cases[] = {
        {"/api/ios-check?t=" + token, R"({"kind":"touch","touches":2})", R"({"ok":true,"paired":true})"},
        {"/api/ios-check", R"({"kind":"key","key":"a"})", R"({"ok":true,"paired":false})"},
    };
    for (const Case& c : cases) {
        const auto answer = report(c.target, c.body);
        ASSERT_TRUE(answer) << c.target;
        EXPECT_EQ(answer->body, c.answer) << c.target;
    }
    EXPECT_TRUE(vokta::testing::eventually([&] { return rig.app->writer->named("ios_check").size() >= 2; }, 30s));
    server->stop();
    bridge->stop();
    const auto traced = rig.app->writer->named("ios_check");
    ASSERT_EQ(traced.size(), 2U);
    EXPECT_EQ(json::to_string(traced[0]), R"({"kind":"touch","touches":2})");
    EXPECT_EQ(json::to_string(traced[1]), R"({"report":{"key":"a","kind":"key"}})");
}

}  // namespace
}  // namespace vokta::lib
