// The watcher's bridge branch over a real bridge link registry: the bridge firmware on a
// pseudo-terminal, and ports that are something else.
#include "desktop/usb/devices/bridge_link_route.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "common/log/testing.hpp"
#include "desktop/bridge/serial_link/testing/scripted_port.hpp"
#include "testing/bridge_firmware/bridge_firmware.hpp"
#include "testing/eventually.hpp"

namespace vokta::devices {
namespace {

using namespace std::chrono_literals;
namespace firmware_double = testing::bridge_firmware;
using platform::SerialPortListing;

// One CH340 adapter on `port`, while `plugged` says so.
bridge_board::SerialPortEnumerator one_adapter(std::string port, std::shared_ptr<std::atomic<bool>> plugged) {
    return [port = std::move(port), plugged = std::move(plugged)] {
        std::vector<SerialPortListing> ports;
        if (plugged->load()) {
            ports.push_back(
                {port, platform::SerialPortKind::Usb, platform::UsbPortDetails{0x1A86, 0x7523, {}, {}, {}}});
        }
        return platform::Result<std::vector<SerialPortListing>>(std::move(ports));
    };
}

class BridgeBranch : public ::testing::Test {
protected:
    void on_double(firmware_double::FirmwareBehaviour behaviour = {}) {
        board = std::make_unique<firmware_double::BridgeFirmware>(std::move(behaviour));
        port = board->port_path();
        auto environment = serial_link::system_link_environment();
        environment.port_listed = [path = port](std::string_view name) { return name == path; };
        make_route(std::move(environment));
    }

    void make_route(serial_link::LinkEnvironment environment) {
        const auto inner = environment.open_port;
        environment.open_port = [this, inner](std::string_view name, std::uint32_t baud) {
            ++opens;
            return inner(name, baud);
        };
        registry = std::make_shared<serial_link::BridgeLinkRegistry>(std::move(environment));
        route = std::make_shared<BridgeLinkRoute>(BridgeLinkRouteParts{
            .registry = registry,
            .ports = one_adapter(port, plugged),
            .flashing = [this] { return flash.load(); },
            .route_step = [this](const std::optional<std::string>& wanted) { steps.push_back(wanted); },
            .ping_write_wait = ping_write_wait,
            .handshake_wait = 2s,
        });
    }

    // One watcher cycle on the bridge route.
    void cycle() {
        DeviceWatcher watcher(WatcherServices{
            .build_snapshot = [] { return DeviceSnapshot{}; },
            .policy = policy,
            .bridge = route,
            .emit = [](std::string_view, const json::Value&) -> std::optional<std::string> { return std::nullopt; },
            .sleep = {},
        });
        watcher.run_cycle();
    }

    [[nodiscard]] std::size_t pings() const {
        const auto commands = board->commands();
        return static_cast<std::size_t>(
            std::ranges::count_if(commands, [](const auto& c) { return c.text == "PING"; }));
    }

    // The port is the system's again: the registered link holds no handle on it.
    [[nodiscard]] bool released() const {
        const auto link = serial_link::current_link(*registry);
        return link && !link->port_slot->get() && !link->state->open.load();
    }

    void SetUp() override { (void)policy->set_intent(app_link::DataRoute::Esp32Usb, {}); }

    std::unique_ptr<firmware_double::BridgeFirmware> board;
    std::string port = "/dev/ttyUSB0";
    std::shared_ptr<std::atomic<bool>> plugged = std::make_shared<std::atomic<bool>>(true);
    std::atomic<bool> flash{false};
    std::chrono::milliseconds ping_write_wait{2000};
    std::atomic<int> opens{0};
    std::shared_ptr<esp32_route::DataRoutePolicyState> policy = std::make_shared<esp32_route::DataRoutePolicyState>();
    std::shared_ptr<serial_link::BridgeLinkRegistry> registry;
    std::shared_ptr<BridgeLinkRoute> route;
    std::vector<std::optional<std::string>> steps;
};

TEST_F(BridgeBranch, ABridgeOnTheOneAdapterBecomesTheWantedPortAndStaysOpen) {
    on_double();
    cycle();
    EXPECT_EQ(steps, (std::vector<std::optional<std::string>>{port}));
    EXPECT_EQ(pings(), 1U);
    EXPECT_EQ(route->active_link_port(), port);
    // The next cycle keeps the live link without opening or pinging anything.
    cycle();
    EXPECT_EQ(steps.back(), port);
    EXPECT_EQ(opens.load(), 1);
    EXPECT_EQ(pings(), 1U);
}

TEST_F(BridgeBranch, AnAdapterWithoutABridgeIsLetGoAndLeftAloneWhileItStaysPlugged) {
    firmware_double::FirmwareBehaviour behaviour;
    behaviour.silent = true;
    on_double(behaviour);
    log::testing::CapturedLog log;
    cycle();
    EXPECT_EQ(steps, (std::vector<std::optional<std::string>>{std::nullopt}));
    // A board that never answers says nothing of when its read took the ping.
    ASSERT_TRUE(vokta::testing::eventually([&] { return pings() >= 1; }));
    EXPECT_EQ(pings(), 1U);
    EXPECT_TRUE(released());
    const auto let_go = log.find("serial port let go: no bridge handshake");
    ASSERT_TRUE(let_go) << log::testing::describe(log.events());
    EXPECT_EQ(let_go->field("port"), port);
    EXPECT_FALSE(log.find_containing("global ESP32 serial open failed"));

    cycle();
    cycle();
    EXPECT_EQ(opens.load(), 1);
    EXPECT_EQ(steps.back(), std::nullopt);

    // Unplugged and plugged in again, it is tried once more.
    plugged->store(false);
    cycle();
    plugged->store(true);
    board->set_silent(false);
    cycle();
    EXPECT_EQ(opens.load(), 2);
    EXPECT_EQ(steps.back(), port);
    EXPECT_EQ(route->active_link_port(), port);
}

TEST_F(BridgeBranch, APingThatIsNeverWrittenEndsTheWaitAndLetsThePortGo) {
    ping_write_wait = 50ms;
    make_route([] {
        serial_link::LinkEnvironment environment;
        environment.open_port = [](std::string_view,
                                   std::uint32_t) -> platform::Result<std::unique_ptr<platform::SerialPort>> {
            // Its writes wait at the gate until the port is let go.
            auto stuck = std::make_unique<serial_link::testing::ScriptedPort>();
            stuck->hold();
            return stuck;
        };
        return environment;
    }());
    cycle();
    EXPECT_EQ(steps, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_TRUE(released());
}

TEST_F(BridgeBranch, DuringAFlashNothingIsListedOrOpened) {
    on_double();
    flash = true;
    cycle();
    EXPECT_EQ(steps, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(opens.load(), 0);
}

}  // namespace
}  // namespace vokta::devices
