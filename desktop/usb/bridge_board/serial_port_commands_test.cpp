#include "desktop/usb/bridge_board/serial_port_commands.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "common/log/testing.hpp"
#include "desktop/base/commands/async_runtime.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/bridge/serial_link/serial_link.hpp"
#include "testing/bridge_firmware/bridge_firmware.hpp"
#include "testing/eventually.hpp"

namespace vokta::bridge_board {
namespace {

using Answer = std::pair<bool, std::string>;
using Listing = std::vector<platform::SerialPortListing>;
using platform::SerialPortKind;

class SerialPortCommands : public ::testing::Test {
protected:
    SerialPortCommands() {
        app.state().manage(runtime);
        app.state().manage(source);
    }
    ~SerialPortCommands() override { runtime->stop(); }

    Answer call(std::string name, std::string_view args = "{}") {
        auto recorded = commands::testing::recorded_call(std::move(name), *json::parse(args));
        EXPECT_TRUE(commands::dispatch(serial_port_command_entries(), app, std::move(recorded.call)));
        // A probe that gets no handshake waits 6 s and scans for 4 more; none here is that slow.
        EXPECT_TRUE(vokta::testing::eventually([&] { return recorded.answer->has_value(); }, std::chrono::seconds(60)));
        return recorded.answer->value_or(Answer{false, "no answer"});
    }

    void list(platform::Result<Listing> ports) {
        source->enumerate = [ports = std::move(ports)] { return ports; };
    }

    // The bridge double as the port the registry may open.
    std::shared_ptr<serial_link::BridgeLinkRegistry> registry_for(
        const testing::bridge_firmware::BridgeFirmware& board) {
        auto environment = serial_link::system_link_environment();
        environment.port_listed = [path = board.port_path()](std::string_view name) { return name == path; };
        auto registry = std::make_shared<serial_link::BridgeLinkRegistry>(std::move(environment));
        app.state().manage(registry);
        return registry;
    }

    commands::testing::FakeApp app;
    std::shared_ptr<commands::AsyncRuntime> runtime = std::make_shared<commands::AsyncRuntime>(2, 2);
    std::shared_ptr<SerialPortSource> source = std::make_shared<SerialPortSource>();
};

TEST_F(SerialPortCommands, ListThePortsAndAnswerEmptyWhenTheListingFails) {
    const Listing ports{
        {"/dev/ttyUSB0", SerialPortKind::Usb,
         platform::UsbPortDetails{0x1A86, 0x7523, std::nullopt, std::nullopt, "USB Serial"}},
        {"/dev/rfcomm0", SerialPortKind::Bluetooth, std::nullopt},
    };
    struct Case {
        std::string name;
        platform::Result<Listing> listed;
        std::string names;
        std::string detail;
    };
    const Case cases[] = {
        {"no ports", Listing{}, "[]", "[]"},
        {"an adapter and a bluetooth port", ports, R"(["/dev/ttyUSB0","/dev/rfcomm0"])",
         R"([{"port":"/dev/ttyUSB0","vid":6790,"pid":29987,"product":"USB Serial","manufacturer":null,"chip":"CH340",)"
         R"("recognized":true},{"port":"/dev/rfcomm0","vid":null,"pid":null,"product":null,"manufacturer":null,)"
         R"("chip":null,"recognized":false}])"},
        {"enumeration failed", std::unexpected(platform::os_error(EACCES)), "[]", "[]"},
    };
    for (const auto& c : cases) {
        list(c.listed);
        EXPECT_EQ(call("hid_serial_ports"), (Answer{true, c.names})) << c.name;
        EXPECT_EQ(call("hid_serial_ports_detail"), (Answer{true, c.detail})) << c.name;
    }
}

TEST_F(SerialPortCommands, AFailedBlockingTaskAnswersAnEmptyListOrTheJoinFailure) {
    source->enumerate = []() -> platform::Result<Listing> { throw std::runtime_error("enumerator crashed"); };
    EXPECT_EQ(call("hid_serial_ports"), (Answer{true, "[]"}));
    EXPECT_EQ(call("hid_serial_ports_detail"), (Answer{true, "[]"}));

    serial_link::LinkEnvironment crashing;
    crashing.open_port = [](std::string_view,
                            std::uint32_t) -> platform::Result<std::unique_ptr<platform::SerialPort>> {
        throw std::runtime_error("port driver crashed");
    };
    app.state().manage(std::make_shared<serial_link::BridgeLinkRegistry>(std::move(crashing)));
    EXPECT_EQ(call("esp32_probe", R"({"port":"/dev/ttyUSB0"})"),
              (Answer{false, R"("probe_join_failed: port driver crashed")"}));
}

TEST_F(SerialPortCommands, ProbeAnswersTheBridgeStatus) {
    testing::bridge_firmware::BridgeFirmware board;
    (void)registry_for(board);
    const auto [ok, text] = call("esp32_probe", json::to_string(json::map_object({{"port", board.port_path()}})));
    ASSERT_TRUE(ok) << text;
    EXPECT_EQ(text,
              R"({"status":"ready","fwProto":5,"expectedProto":5,"desktopOutdated":false,"boardId":"A1B2C3D4E5F6",)"
              R"("fwName":{"mfr":"","prod":"Vokta"},"fwVersion":"1.0.0","supportsAppLink":true,"profile":"android"})");
}

TEST_F(SerialPortCommands, ProbeRefusals) {
    EXPECT_EQ(call("esp32_probe", R"({"port":"/dev/ttyUSB0"})").second,
              R"("state not managed for field `serial` on command `esp32_probe`. You must call `.manage()` before )"
              R"(using this command")");

    testing::bridge_firmware::BridgeFirmware board;
    const auto registry = registry_for(board);
    EXPECT_EQ(call("esp32_probe"), (Answer{false, R"("command esp32_probe missing required key port")"}));
    EXPECT_FALSE(call("esp32_probe", R"({"port":7})").first);
    // Only the machine's serial ports are opened.
    EXPECT_EQ(call("esp32_probe", R"({"port":"/etc/passwd"})"), (Answer{false, R"("serial_open_failed: not_listed")"}));

    EXPECT_FALSE(serial_link::claim_port(*registry, board.port_path(), serial_link::port_busy_flashing));
    EXPECT_EQ(call("esp32_probe", json::to_string(json::map_object({{"port", board.port_path()}}))),
              (Answer{false, R"("port_busy_flashing")"}));
}

}  // namespace
}  // namespace vokta::bridge_board
