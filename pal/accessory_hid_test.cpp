#include "pal/accessory_hid.hpp"

#include <gtest/gtest.h>

#include "hid/hid_device.hpp"
#include "pal/accessory.hpp"
#include "pal/fake_usb_backend.hpp"

namespace vokta_pal {
namespace {

using namespace std::chrono_literals;
using testing::FakeUsbBackend;

TEST(AccessoryHidRequests, CarryTheIdAndLengths) {
    const std::uint8_t report[] = {1, 2, 3, 4, 5};
    const UsbControlRequest registered = register_hid_request(3, 80);
    EXPECT_EQ(registered.request, 54);
    EXPECT_EQ(registered.value, 3);
    EXPECT_EQ(registered.index, 80);
    EXPECT_TRUE(registered.data.empty());
    EXPECT_EQ(request_type_byte(registered), 0x40);
    EXPECT_EQ(unregister_hid_request(2).request, 55);
    EXPECT_EQ(unregister_hid_request(2).value, 2);
    const UsbControlRequest descriptor = set_report_descriptor_request(2, vokta::hid::kMouseReportDescriptor);
    EXPECT_EQ(descriptor.request, 56);
    EXPECT_EQ(descriptor.data.size(), 67U);
    EXPECT_EQ(descriptor.index, 0);
    const UsbControlRequest event = send_hid_event_request(2, report);
    EXPECT_EQ(event.request, 57);
    EXPECT_EQ(event.data, (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(event.timeout_ms, 1000U);
}

class KeyboardTest : public ::testing::Test {
protected:
    std::expected<HidTestOutcome, UsbError> run() {
        return run_hid_keyboard_test(
            backend_, accessory_, [this](UsbEvent event) { events_.push_back(std::move(event)); }, backend_.pacing());
    }

    FakeUsbBackend backend_;
    UsbDeviceId accessory_{0x18D1, 0x2D01, "bus-001/addr-011/port-2", "R58M"};
    std::vector<UsbEvent> events_;
};

TEST_F(KeyboardTest, RunsFourStepsAndReportsTheLongest) {
    backend_.transfer_times = {300us, 900us, 50us, 20us};
    const auto outcome = run();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->total_steps, 4U);
    EXPECT_EQ(outcome->longest_step_micros, 900U);
    EXPECT_EQ(backend_.closed, 1);

    struct Expected {
        UsbStep step;
        std::uint8_t request;
        std::uint16_t index;
        std::uint16_t length;
        const char* code;
    };
    const Expected expected[] = {
        {UsbStep::HidRegister, 54, 63, 0, "hid.register_hid.ok"},
        {UsbStep::HidSetReportDesc, 56, 0, 63, "hid.set_report_desc.ok"},
        {UsbStep::HidSendInput, 57, 0, 8, "hid.neutral_report.ok"},
        {UsbStep::HidUnregister, 55, 0, 0, "hid.unregister_hid.ok"},
    };
    ASSERT_EQ(events_.size(), 4U);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].code);
        EXPECT_EQ(events_[i].step, expected[i].step);
        EXPECT_EQ(events_[i].code, expected[i].code);
        EXPECT_EQ(events_[i].usb->request, expected[i].request);
        EXPECT_EQ(events_[i].usb->value, 1);
        EXPECT_EQ(events_[i].usb->index, expected[i].index);
        EXPECT_EQ(events_[i].usb->length, expected[i].length);
        EXPECT_EQ(events_[i].device_platform_id, "bus-001/addr-011/port-2");
        EXPECT_EQ(backend_.sent[i].data.size(), expected[i].length);
    }
    EXPECT_EQ(events_[2].message, "neutral_report: ok");
    EXPECT_EQ(backend_.sent[2].data, Bytes(8, 0));
    EXPECT_EQ(events_[1].usb->elapsed_micros, 900U);
}

TEST_F(KeyboardTest, PausesAfterTheDescriptor) {
    backend_.transfer_times = {0us};
    std::vector<std::chrono::steady_clock::time_point> at;
    backend_.on_transfer = [&](const UsbControlRequest&) -> std::expected<Bytes, UsbError> {
        at.push_back(backend_.clock.now());
        return Bytes{};
    };
    ASSERT_TRUE(run());
    ASSERT_EQ(at.size(), 4U);
    EXPECT_EQ(at[1] - at[0], 0ms);
    EXPECT_EQ(at[2] - at[1], 100ms);
    EXPECT_EQ(at[3] - at[2], 0ms);
}

TEST_F(KeyboardTest, FailedRegisterEmitsOneEventAndSendsNothingMore) {
    backend_.on_transfer = [](const UsbControlRequest&) -> std::expected<Bytes, UsbError> {
        return std::unexpected(usb_error_from_libusb(-9));
    };
    const auto outcome = run();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(display_text(outcome.error()), "usb error [Pipe]: Pipe (native_code=Some(-9))");
    EXPECT_EQ(backend_.sent.size(), 1U);
    EXPECT_EQ(backend_.closed, 1);
    ASSERT_EQ(events_.size(), 1U);
    EXPECT_EQ(events_[0].severity, UsbSeverity::Error);
    EXPECT_EQ(events_[0].code, "hid.register_hid.failed");
    EXPECT_EQ(events_[0].message, "register_hid: usb error [Pipe]: Pipe (native_code=Some(-9))");
    EXPECT_EQ(events_[0].usb->native_code, -9);
}

TEST_F(KeyboardTest, LaterFailureLeavesTheKeyboardRegistered) {
    backend_.on_transfer = [](const UsbControlRequest& request) -> std::expected<Bytes, UsbError> {
        if (request.request == aoa_request::kSendHidEvent) return std::unexpected(usb_error_from_libusb(-4));
        return Bytes{};
    };
    ASSERT_FALSE(run());
    EXPECT_EQ(backend_.sent.size(), 3U);
    EXPECT_EQ(events_.back().code, "hid.neutral_report.failed");
}

TEST_F(KeyboardTest, OpenFailureIsAnIoErrorWithoutEvents) {
    backend_.open_error = UsbOpenError{UsbOpenErrorKind::DeviceGone, accessory_.platform_id, "device no longer present",
                                       std::nullopt};
    const auto outcome = run();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, UsbErrorKind::Io);
    EXPECT_EQ(outcome.error().native_code, std::nullopt);
    EXPECT_EQ(outcome.error().message,
              "open before HID test failed: open failed [DeviceGone] on bus-001/addr-011/port-2: "
              "device no longer present (native_code=None)");
    EXPECT_TRUE(events_.empty());
}

}  // namespace
}  // namespace vokta_pal
