#include "desktop/usb/devices/device_watcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "common/log/testing.hpp"

namespace vokta::devices {
namespace {

PhoneEntry phone(std::string id, PhoneState state, bool rejected = false) {
    PhoneEntry out;
    out.platform_id = std::move(id);
    out.state = state;
    out.name = "Phone";
    if (rejected) out.rejected = RejectedMark{"bad", std::nullopt};
    return out;
}

DeviceSnapshot with_phones(std::vector<PhoneEntry> phones, SnapshotState state) {
    DeviceSnapshot s;
    s.state = state;
    s.phones = std::move(phones);
    s.phone_count = s.phones.size();
    s.device_count = s.phones.size();
    return s;
}

TEST(SnapshotSignature, CoversWhatTheWebAppShows) {
    DeviceSnapshot s = with_phones({phone("p1", PhoneState::Ready), phone("p2", PhoneState::Unactivated, true)},
                                   SnapshotState::Ready);
    s.bridges.push_back({"b1", 0x1A86, 0x7523, "CH340", BridgeRole::SerialUart, false});
    s.others.push_back({"o1", 1, 2, "Mouse", std::nullopt, 1, {3}});
    EXPECT_EQ(snapshot_signature(s), "Ready|p:p1:Ready:false|p:p2:Unactivated:true|b:b1:false|o:o1");
    EXPECT_EQ(snapshot_signature(DeviceSnapshot{}), "Disconnected");
    DeviceSnapshot running;
    running.state = SnapshotState::Running;
    EXPECT_EQ(snapshot_signature(running), "Running");
}

class Watcher : public ::testing::Test {
protected:
    DeviceWatcher make() {
        return DeviceWatcher(WatcherServices{
            .build_snapshot = [this] { return current; },
            .policy = policy,
            .bridge = nullptr,
            .emit = [this](std::string_view event, const json::Value& payload) -> std::optional<std::string> {
                EXPECT_EQ(event, "vokta://device");
                if (fail_emit) return std::string("window shell stopped");
                sent.push_back(json::to_string(payload));
                return std::nullopt;
            },
            .sleep = {},
        });
    }

    DeviceSnapshot current;
    std::shared_ptr<esp32_route::DataRoutePolicyState> policy = std::make_shared<esp32_route::DataRoutePolicyState>();
    bool fail_emit = false;
    std::vector<std::string> sent;
};

TEST_F(Watcher, SendsOncePerSignatureChange) {
    auto watcher = make();
    struct Cycle {
        DeviceSnapshot snapshot;
        bool sends;
    };
    DeviceSnapshot renamed = with_phones({phone("p1", PhoneState::Unactivated)}, SnapshotState::Unactivated);
    renamed.phones[0].name = "Other name";
    const Cycle cycles[] = {
        {DeviceSnapshot{}, true},  // the first cycle always sends
        {DeviceSnapshot{}, false},
        {with_phones({phone("p1", PhoneState::Unactivated)}, SnapshotState::Unactivated), true},
        {renamed, false},  // a name alone is not shown in the signature
        {with_phones({phone("p1", PhoneState::Unactivated, true)}, SnapshotState::Unactivated), true},
        {with_phones({phone("p1", PhoneState::Unactivated, true)}, SnapshotState::Running), true},
    };
    std::size_t expected_sent = 0;
    for (const auto& cycle : cycles) {
        current = cycle.snapshot;
        watcher.run_cycle();
        if (cycle.sends) ++expected_sent;
        ASSERT_EQ(sent.size(), expected_sent);
        if (cycle.sends) {
            EXPECT_EQ(sent.back(), json::encode_text(cycle.snapshot));
        }
    }
}

TEST_F(Watcher, AFailedSendIsRetriedUntilItGoesThrough) {
    log::testing::CapturedLog captured;
    auto watcher = make();
    fail_emit = true;
    watcher.run_cycle();
    watcher.run_cycle();
    EXPECT_FALSE(watcher.last_signature());
    EXPECT_EQ(captured.find_all("emit device event failed: window shell stopped").size(), 2u);
    fail_emit = false;
    watcher.run_cycle();
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(watcher.last_signature(), "Disconnected");
    watcher.run_cycle();
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(Watcher, RunSleepsTwoSecondsBetweenCycles) {
    std::vector<std::chrono::milliseconds> sleeps;
    int built = 0;
    DeviceWatcher watcher(WatcherServices{
        .build_snapshot =
            [&] {
                ++built;
                return DeviceSnapshot{};
            },
        .policy = nullptr,
        .bridge = nullptr,
        .emit = [](std::string_view, const json::Value&) -> std::optional<std::string> { return std::nullopt; },
        .sleep =
            [&](std::chrono::milliseconds d) {
                sleeps.push_back(d);
                return sleeps.size() < 3;
            },
    });
    watcher.run();
    EXPECT_EQ(built, 3);
    EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(2000)));
}

TEST(WatcherThread, SendsAtOnceAndStopsInsideItsWait) {
    std::promise<std::string> first;
    std::atomic<int> built{0};
    {
        WatcherThread thread(WatcherServices{
            .build_snapshot =
                [&] {
                    ++built;
                    return DeviceSnapshot{};
                },
            .policy = nullptr,
            .bridge = nullptr,
            .emit = [&](std::string_view, const json::Value& payload) -> std::optional<std::string> {
                first.set_value(json::to_string(payload));
                return std::nullopt;
            },
            .sleep = {},
        });
        auto sent = first.get_future();
        ASSERT_EQ(sent.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(json::parse(sent.get())->at("state"), "disconnected");
        thread.stop();
    }
    EXPECT_EQ(built.load(), 1);
}

class ScriptedBridge : public BridgeRoute {
public:
    bool flashing() override { return flash; }
    std::optional<std::string> active_link_port() override { return active; }
    std::vector<SerialPortInfo> list_ports() override {
        ++listed;
        return ports;
    }
    std::expected<PortTrial, std::string> open_and_ping(const std::string& port) override {
        opened.push_back(port);
        if (open_error) return std::unexpected(*open_error);
        return trial;
    }
    void step(const std::optional<std::string>& wanted) override { steps.push_back(wanted); }

    bool flash = false;
    std::optional<std::string> active;
    std::vector<SerialPortInfo> ports;
    std::optional<std::string> open_error;
    PortTrial trial = PortTrial::bridge;
    int listed = 0;
    std::vector<std::string> opened;
    std::vector<std::optional<std::string>> steps;
};

TEST(BridgePortChoice, Cases) {
    struct Case {
        std::string name;
        app_link::DataRoute route;
        bool flashing;
        std::optional<std::string> active;
        std::vector<SerialPortInfo> ports;
        std::optional<std::string> open_error;
        std::optional<std::string> wanted;
        std::vector<std::string> opened;
        bool lists;
        bool warns;
    };
    const SerialPortInfo ftdi{"/dev/ttyUSB1", 0x0403};
    const SerialPortInfo ch340{"/dev/ttyUSB0", 0x1A86};
    const SerialPortInfo native{"/dev/ttyACM0", 0x303A};
    const SerialPortInfo builtin{"/dev/ttyS0", std::nullopt};
    const Case cases[] = {
        {"lan never lists",
         app_link::DataRoute::Lan,
         false,
         std::nullopt,
         {ftdi},
         std::nullopt,
         std::nullopt,
         {},
         false,
         false},
        {"flash in progress",
         app_link::DataRoute::Esp32Usb,
         true,
         "/dev/ttyUSB1",
         {ftdi},
         std::nullopt,
         std::nullopt,
         {},
         false,
         false},
        {"live link wins",
         app_link::DataRoute::Esp32Usb,
         false,
         "/dev/ttyUSB7",
         {ftdi},
         std::nullopt,
         "/dev/ttyUSB7",
         {},
         false,
         false},
        {"one adapter beside a native board",
         app_link::DataRoute::Esp32Usb,
         false,
         std::nullopt,
         {native, ftdi, builtin},
         std::nullopt,
         "/dev/ttyUSB1",
         {"/dev/ttyUSB1"},
         true,
         false},
        {"same adapter listed twice",
         app_link::DataRoute::Esp32Usb,
         false,
         std::nullopt,
         {ftdi, ftdi},
         std::nullopt,
         "/dev/ttyUSB1",
         {"/dev/ttyUSB1"},
         true,
         false},
        {"two adapters: none",
         app_link::DataRoute::Esp32Usb,
         false,
         std::nullopt,
         {ftdi, ch340},
         std::nullopt,
         std::nullopt,
         {},
         true,
         false},
        {"no adapter",
         app_link::DataRoute::Esp32Usb,
         false,
         std::nullopt,
         {native, builtin},
         std::nullopt,
         std::nullopt,
         {},
         true,
         false},
        {"open fails",
         app_link::DataRoute::Esp32Usb,
         false,
         std::nullopt,
         {ch340},
         "port claimed",
         std::nullopt,
         {"/dev/ttyUSB0"},
         true,
         true},
    };
    for (const auto& c : cases) {
        log::testing::CapturedLog captured;
        ScriptedBridge bridge;
        bridge.flash = c.flashing;
        bridge.active = c.active;
        bridge.ports = c.ports;
        bridge.open_error = c.open_error;
        EXPECT_EQ(choose_bridge_port(c.route, bridge), c.wanted) << c.name;
        EXPECT_EQ(bridge.opened, c.opened) << c.name;
        EXPECT_EQ(bridge.listed > 0, c.lists) << c.name;
        const auto warned = captured.find_containing("global ESP32 serial open failed: ");
        EXPECT_EQ(warned.has_value(), c.warns) << c.name;
        if (warned) {
            EXPECT_EQ(warned->message, "global ESP32 serial open failed: port claimed");
            EXPECT_EQ(warned->field("port"), "/dev/ttyUSB0");
        }
    }
}

TEST(BridgePortChoice, AnAdapterWithoutABridgeGivesNoPortAndNoWarning) {
    log::testing::CapturedLog captured;
    ScriptedBridge bridge;
    bridge.ports = {{"/dev/ttyUSB0", 0x10C4}};
    bridge.trial = PortTrial::not_a_bridge;
    EXPECT_EQ(choose_bridge_port(app_link::DataRoute::Esp32Usb, bridge), std::nullopt);
    EXPECT_EQ(bridge.opened, std::vector<std::string>{"/dev/ttyUSB0"});
    EXPECT_FALSE(captured.find_containing("global ESP32 serial open failed: "));
}

TEST(BridgePortChoice, EveryCycleStepsTheRouteWithThePolicyRoute) {
    auto bridge = std::make_shared<ScriptedBridge>();
    bridge->ports = {{"/dev/ttyUSB1", 0x0403}};
    auto policy = std::make_shared<esp32_route::DataRoutePolicyState>();
    DeviceWatcher watcher(WatcherServices{
        .build_snapshot = [] { return DeviceSnapshot{}; },
        .policy = policy,
        .bridge = bridge,
        .emit = [](std::string_view, const json::Value&) -> std::optional<std::string> { return std::nullopt; },
        .sleep = {},
    });
    watcher.run_cycle();
    (void)policy->set_intent(app_link::DataRoute::Esp32Usb, {});
    watcher.run_cycle();
    EXPECT_EQ(bridge->steps, (std::vector<std::optional<std::string>>{std::nullopt, "/dev/ttyUSB1"}));
}

}  // namespace
}  // namespace vokta::devices
