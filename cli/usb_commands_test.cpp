#include "cli/usb_commands.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli_main.hpp"
#include "pal/accessory.hpp"
#include "pal/fake_usb_backend.hpp"
#include "platform/tcp_socket.hpp"

namespace vokta::cli {
namespace {

using vokta_pal::testing::FakeUsbBackend;
using vokta_pal::testing::make_device;

vokta_pal::UsbDeviceInfo phone() {
    auto device = make_device(0x18D1, 0x2D01, "bus-001/addr-012/port-2.1", "R58M");
    device.product = "Pixel \"7\"\t\\";
    device.capability = vokta_pal::UsbCapability::AoaAccessory;
    vokta_pal::UsbInterfaceInfo adb;
    adb.interface_number = 1;
    adb.interface_class = 0xFF;
    adb.subclass = 0x42;
    adb.hardware_id = "USB\\VID_18D1&PID_2D01&MI_01";
    vokta_pal::UsbInterfaceInfo storage;
    storage.interface_class = 8;
    storage.hardware_id = "USB\\VID_18D1&PID_2D01&MI_00";
    device.interfaces = {storage, adb};
    return device;
}

class UsbCommandsTest : public ::testing::Test {
protected:
    int run_cli(const std::vector<std::string>& args, const RawTestEndpoint& raw_test = {}) {
        out_.str("");
        err_.str("");
        RunHooks hooks;
        hooks.make_backend = [this] { return backend_; };
        hooks.raw_test = raw_test;
        return run(args, {out_, err_}, hooks);
    }

    std::shared_ptr<FakeUsbBackend> backend_ = std::make_shared<FakeUsbBackend>();
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(UsbCommandsTest, PrintsDevicesAsText) {
    auto other = make_device(0x1A86, 0x7523, "bus-002/addr-003", std::nullopt);
    other.capability = vokta_pal::UsbCapability::Esp32Bridge;
    const std::vector<vokta_pal::UsbDeviceInfo> devices = {phone(), other};
    std::ostringstream out;
    print_devices(out, devices);
    EXPECT_EQ(out.str(),
              "Found 2 USB device(s)\n"
              "  [bus-001/addr-012/port-2.1] 0x18d1:0x2d01 cap=AoaAccessory product=Some(\"Pixel \\\"7\\\"\\t\\\\\") "
              "serial=Some(\"R58M\")\n"
              "    interface 0 class=0x08 subclass=0x00 hwid=USB\\VID_18D1&PID_2D01&MI_00\n"
              "    interface 1 class=0xff subclass=0x42 hwid=USB\\VID_18D1&PID_2D01&MI_01\n"
              "  [bus-002/addr-003] 0x1a86:0x7523 cap=Esp32Bridge product=None serial=None\n");

    std::ostringstream empty;
    print_devices(empty, {});
    EXPECT_EQ(empty.str(), "Found 0 USB device(s)\n");
}

TEST_F(UsbCommandsTest, DebugTextEscapes) {
    EXPECT_EQ(debug_text(std::nullopt), "None");
    EXPECT_EQ(debug_text("abc"), "Some(\"abc\")");
    EXPECT_EQ(debug_text(std::string("a\0b\r\n\x01\x7f", 7)), "Some(\"a\\0b\\r\\n\\u{1}\\u{7f}\")");
    EXPECT_EQ(debug_text("\xC3\xA9"), "Some(\"\xC3\xA9\")");
}

TEST_F(UsbCommandsTest, PrintsDevicesAsPrettyJson) {
    std::ostringstream empty;
    ASSERT_TRUE(print_devices_json(empty, {}));
    EXPECT_EQ(empty.str(), "[]\n");

    auto device = make_device(0x04E8, 0x6860, "bus-001/addr-005", std::nullopt);
    std::ostringstream out;
    ASSERT_TRUE(print_devices_json(out, std::vector{device}));
    EXPECT_EQ(out.str(),
              "[\n  {\n    \"id\": {\n      \"vid\": 1256,\n      \"pid\": 26720,\n      \"platform_id\": "
              "\"bus-001/addr-005\",\n      \"serial\": null\n    },\n    \"vid\": 1256,\n    \"pid\": 26720,\n"
              "    \"manufacturer\": null,\n    \"product\": null,\n    \"serial\": null,\n    \"interfaces\": [],\n"
              "    \"platform_id\": \"bus-001/addr-005\",\n    \"capability\": \"other\",\n    \"bcd_device\": 0\n"
              "  }\n]\n");
}

TEST_F(UsbCommandsTest, EventLines) {
    auto with_everything = vokta_pal::UsbEvent::make(vokta_pal::UsbSeverity::Info, vokta_pal::UsbStep::HidRegister,
                                                     "register_hid: ok")
                               .with_code("hid.register_hid.ok")
                               .with_transfer({54, 1, 63, 0, std::nullopt, 412});
    const auto bare = vokta_pal::UsbEvent::make(vokta_pal::UsbSeverity::Warn, vokta_pal::UsbStep::AoaReenumerate,
                                                "waiting");
    std::ostringstream out;
    emit_event(out, false, with_everything);
    emit_event(out, false, bare);
    EXPECT_EQ(out.str(),
              "Info HidRegister [hid.register_hid.ok] register_hid: ok 412us\nWarn AoaReenumerate waiting\n");

    std::ostringstream json;
    emit_event(json, true, bare);
    EXPECT_EQ(json.str(), vokta_pal::usb_event_json(bare) + "\n");
}

TEST_F(UsbCommandsTest, EnumerateFailureAndMissingDevice) {
    backend_->on_enumerate = [](int) -> std::expected<std::vector<vokta_pal::UsbDeviceInfo>, vokta_pal::UsbError> {
        return std::unexpected(vokta_pal::usb_error_from_libusb(-1));
    };
    EXPECT_EQ(run_cli({"enumerate"}), 1);
    EXPECT_EQ(err_.str(), "Error: enumerate failed: usb error [Io]: Io (native_code=Some(-1))\n");

    backend_->on_enumerate = [](int) -> std::expected<std::vector<vokta_pal::UsbDeviceInfo>, vokta_pal::UsbError> {
        return std::vector{phone()};
    };
    EXPECT_EQ(run_cli({"aoa-activate", "BUS-001/addr-012/port-2.1"}), 1);
    EXPECT_EQ(err_.str(), "Error: no device with platform_id BUS-001/addr-012/port-2.1\n");
    EXPECT_EQ(run_cli({"enumerate", "--json"}), 0);
    EXPECT_EQ(out_.str().front(), '[');
}

// A listing that could read nothing fails after printing what it listed; one that read some of
// the devices, or found none plugged in, succeeds.
TEST_F(UsbCommandsTest, EnumerateFailsWhenNoUsbCouldBeRead) {
    const auto other = make_device(0x1D6B, 0x0002, "bus-001/addr-001", std::nullopt);
    const std::vector<vokta::platform::UsbFolderProblem> missing = {
        {"/sys/bus/usb/devices", "No such file or directory"}};
    struct Case {
        const char* name;
        std::vector<vokta_pal::UsbDeviceInfo> devices;
        vokta_pal::ListingGaps gaps;
        int exit_code;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"permission denied on every device",
         {phone(), other},
         {0, {{"Access", 2}}, {}},
         1,
         "Error: USB could not be read: permission denied on 2 of 2 USB device(s); their names and serial numbers "
         "were not read\n"},
        {"permission denied on some", {phone(), other}, {0, {{"Access", 1}}, {}}, 0, ""},
        {"every device gone while read", {phone()}, {0, {{"NoDevice", 1}}, {}}, 0, ""},
        {"no USB folders",
         {},
         {0, {}, missing},
         1,
         "Error: USB could not be read: no USB device could be listed: /sys/bus/usb/devices: No such file or "
         "directory\n"},
        {"nothing plugged in", {}, {}, 0, ""},
    };
    for (const Case& c : cases) {
        backend_->on_enumerate =
            [&c](int) -> std::expected<std::vector<vokta_pal::UsbDeviceInfo>, vokta_pal::UsbError> {
            return c.devices;
        };
        backend_->gaps = c.gaps;
        for (const bool json : {false, true}) {
            EXPECT_EQ(run_cli(json ? std::vector<std::string>{"--json", "enumerate"}
                                   : std::vector<std::string>{"enumerate"}),
                      c.exit_code)
                << c.name;
            EXPECT_EQ(err_.str(), c.error) << c.name;
            std::ostringstream listed;
            if (json) {
                ASSERT_TRUE(print_devices_json(listed, c.devices));
            } else {
                print_devices(listed, c.devices);
            }
            EXPECT_EQ(out_.str(), listed.str()) << c.name;
        }
    }
}

TEST_F(UsbCommandsTest, KeyboardTestReportsAndWarnsAtTheBudget) {
    struct Case {
        std::chrono::microseconds slowest;
        bool warns;
    };
    for (const Case c :
         {Case{std::chrono::microseconds(99999), false}, Case{std::chrono::microseconds(100000), true}}) {
        backend_ = std::make_shared<FakeUsbBackend>();
        backend_->on_enumerate = [](int) -> std::expected<std::vector<vokta_pal::UsbDeviceInfo>, vokta_pal::UsbError> {
            return std::vector{phone()};
        };
        backend_->transfer_times = {std::chrono::microseconds(5), c.slowest, std::chrono::microseconds(5)};
        out_.str("");
        err_.str("");
        ASSERT_TRUE(
            run_hid_keyboard_test(*backend_, true, "bus-001/addr-012/port-2.1", {out_, err_}, backend_->pacing()));
        const std::string result = "HID keyboard test OK: 4 steps, max step latency = " +
                                   std::to_string(c.slowest.count()) + " us\n";
        EXPECT_TRUE(out_.str().ends_with(result)) << out_.str();
        EXPECT_EQ(out_.str().front(), '{');
        EXPECT_EQ(err_.str(),
                  c.warns ? "WARNING: max step latency 100000us exceeds M0-NFR-03 budget (< 100ms).\n" : "");
    }
}

TEST_F(UsbCommandsTest, ARawTestWithoutARunningDesktopFails) {
    // A port nobody listens on: the real one may belong to a desktop another test started.
    std::uint16_t port = 0;
    {
        auto listener = platform::listen_tcp_loopback(0);
        ASSERT_TRUE(listener);
        port = *(*listener)->local_port();
    }
    EXPECT_EQ(run_cli({"raw-test", "status"}, RawTestEndpoint{port, kRawTestReplyLimit}), 1);
    EXPECT_TRUE(err_.str().starts_with("Error: ")) << err_.str();
}

}  // namespace
}  // namespace vokta::cli
