#include "desktop/usb/bridge_board/serial_ports.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json/decode.hpp"
#include "common/log/testing.hpp"

namespace vokta::bridge_board {
namespace {

using platform::SerialPortKind;
using platform::SerialPortListing;
using platform::UsbPortDetails;

SerialPortListing usb_port(std::string name, std::uint16_t vid, std::uint16_t pid,
                           std::optional<std::string> manufacturer = std::nullopt,
                           std::optional<std::string> product = std::nullopt,
                           std::optional<std::string> serial = std::nullopt) {
    return {std::move(name), SerialPortKind::Usb,
            UsbPortDetails{vid, pid, std::move(serial), std::move(manufacturer), std::move(product)}};
}

SerialPortEnumerator listing(std::vector<SerialPortListing> ports) {
    return [ports = std::move(ports)] { return platform::Result<std::vector<SerialPortListing>>(ports); };
}

SerialPortEnumerator failing() {
    return [] {
        return platform::Result<std::vector<SerialPortListing>>(
            std::unexpected(platform::Error{13, "Permission denied"}));
    };
}

TEST(ChipKind, EveryRowOfTheTable) {
    struct Case {
        std::uint16_t vid;
        std::uint16_t pid;
        std::string_view chip;
        bool recognized;
    };
    const Case cases[] = {
        {0x1A86, 0x7523, "CH340", true},
        {0x1A86, 0x7522, "CH340K", true},
        {0x1A86, 0x5523, "CH341", true},
        {0x1A86, 0x55D3, "CH343", true},
        {0x1A86, 0x55D4, "CH9102", true},
        {0x1A86, 0x7524, "WCH (other)", true},
        {0x0403, 0x6001, "FT232R", true},
        {0x0403, 0x6010, "FT2232", true},
        {0x0403, 0x6015, "FT231X", true},
        {0x0403, 0x6014, "FTDI (other)", true},
        {0x10C4, 0xEA60, "CP2102", true},
        {0x10C4, 0xEA70, "CP2105", true},
        {0x10C4, 0xEA61, "SiLabs (other)", true},
        {0x303A, 0x1001, "ESP32 native USB", false},
        {0x303A, 0x7523, "ESP32 native USB", false},
        // A product id of one maker's table means nothing under another vendor.
        {0x2341, 0x7523, "unknown", false},
        {0x0000, 0x0000, "unknown", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chip_kind(c.vid, c.pid), c.chip) << std::hex << c.vid << ":" << c.pid;
        EXPECT_EQ(is_recognized_adapter(c.vid), c.recognized) << std::hex << c.vid;
    }
}

TEST(PortDetailRows, UsbPortsCarryTheirIdentityAndOthersOnlyTheirName) {
    const std::vector<SerialPortListing> ports{
        usb_port("/dev/ttyUSB0", 0x1A86, 0x7523, std::nullopt, "USB Serial"),
        usb_port("/dev/ttyACM0", 0x303A, 0x1001, "Espressif", "USB JTAG/serial debug unit", "F4:12"),
        usb_port("/dev/ttyUSB1", 0x067B, 0x2303, "Prolific", "USB-Serial Controller"),
        {"/dev/rfcomm0", SerialPortKind::Bluetooth, std::nullopt},
        {"/dev/ttyS4", SerialPortKind::Pci, std::nullopt},
    };
    EXPECT_EQ(json::encode_text(port_detail_rows(ports)),
              R"([{"port":"/dev/ttyUSB0","vid":6790,"pid":29987,"product":"USB Serial","manufacturer":null,)"
              R"("chip":"CH340","recognized":true},)"
              R"({"port":"/dev/ttyACM0","vid":12346,"pid":4097,"product":"USB JTAG/serial debug unit",)"
              R"("manufacturer":"Espressif","chip":"ESP32 native USB","recognized":false},)"
              R"({"port":"/dev/ttyUSB1","vid":1659,"pid":8963,"product":"USB-Serial Controller",)"
              R"("manufacturer":"Prolific","chip":"unknown","recognized":false},)"
              R"({"port":"/dev/rfcomm0","vid":null,"pid":null,"product":null,"manufacturer":null,"chip":null,)"
              R"("recognized":false},)"
              R"({"port":"/dev/ttyS4","vid":null,"pid":null,"product":null,"manufacturer":null,"chip":null,)"
              R"("recognized":false}])");
}

TEST(SerialPortListings, KeepTheEnumerationOrderAndAreEmptyAfterAFailure) {
    const auto ports = listing({usb_port("/dev/ttyUSB1", 0x0403, 0x6001),
                                {"/dev/ttyS0", SerialPortKind::Pci, {}},
                                usb_port("/dev/ttyACM0", 0x303A, 0x1001)});
    EXPECT_EQ(serial_port_names(ports), (std::vector<std::string>{"/dev/ttyUSB1", "/dev/ttyS0", "/dev/ttyACM0"}));
    const auto rows = list_serial_port_details(ports);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[2].port, "/dev/ttyACM0");
    EXPECT_TRUE(serial_port_names(listing({})).empty());

    struct Case {
        std::string_view warning;
        std::function<std::size_t()> list;
    };
    const Case cases[] = {
        {"serialport enumeration failed: Permission denied", [] { return serial_port_names(failing()).size(); }},
        {"serialport detail enumeration failed: Permission denied",
         [] { return list_serial_port_details(failing()).size(); }},
    };
    for (const auto& c : cases) {
        log::testing::CapturedLog log;
        EXPECT_EQ(c.list(), 0U);
        const auto warned = log.find(c.warning);
        ASSERT_TRUE(warned) << log::testing::describe(log.events());
        EXPECT_EQ(warned->level, log::Level::Warn);
        EXPECT_EQ(warned->target, "vokta_lib::hid_transport");
    }
}

TEST(SerialPortCensus, OneLinePerPortUnderItsContext) {
    log::testing::CapturedLog log;
    log_serial_ports("flash_start", listing({usb_port("/dev/ttyUSB0", 0x0403, 0x6015, "FTDI", std::nullopt, "A5XK3RJT"),
                                             usb_port("/dev/ttyACM0", 0x303A, 0x0A0B),
                                             {"/dev/rfcomm0", SerialPortKind::Bluetooth, std::nullopt}}));
    const auto usb = log.find_all("serial port");
    ASSERT_EQ(usb.size(), 2U) << log::testing::describe(log.events());
    using Fields = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(usb[0].fields, (Fields{{"context", "flash_start"},
                                     {"port", "/dev/ttyUSB0"},
                                     {"vid", "0403"},
                                     {"pid", "6015"},
                                     {"chip", "FT231X"},
                                     {"manufacturer", "FTDI"},
                                     {"product", "-"},
                                     {"serial_number", "A5XK3RJT"},
                                     {"recognized", "true"}}));
    EXPECT_EQ(usb[1].field("vid"), "303a");
    EXPECT_EQ(usb[1].field("pid"), "0a0b");
    EXPECT_EQ(usb[1].field("manufacturer"), "-");
    EXPECT_EQ(usb[1].field("recognized"), "false");
    const auto other = log.find("serial port (not USB)");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->level, log::Level::Info);
    EXPECT_EQ(other->fields, (Fields{{"context", "flash_start"}, {"port", "/dev/rfcomm0"}, {"kind", "bluetooth"}}));
}

TEST(SerialPortCensus, NoPortsAndAFailedEnumerationSayWhich) {
    struct Case {
        SerialPortEnumerator ports;
        std::string_view message;
        log::Level level;
    };
    const Case cases[] = {
        {listing({}), "serial ports: none present", log::Level::Info},
        {failing(), "serialport enumeration failed: Permission denied", log::Level::Warn},
    };
    for (const auto& c : cases) {
        log::testing::CapturedLog log;
        log_serial_ports("probe_no_handshake", c.ports);
        ASSERT_EQ(log.events().size(), 1U) << log::testing::describe(log.events());
        const auto event = log.events().front();
        EXPECT_EQ(event.message, c.message);
        EXPECT_EQ(event.level, c.level);
        EXPECT_EQ(event.field("context"), "probe_no_handshake");
    }
}

}  // namespace
}  // namespace vokta::bridge_board
