#include "pal/accessory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pal/fake_usb_backend.hpp"

namespace vokta_pal {
namespace {

using namespace std::chrono_literals;
using testing::FakeUsbBackend;
using testing::make_device;

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(AoaSteps, BuildsTheEightStepsFromTheIdentity) {
    const std::vector<AccessoryStep> steps = aoa_steps(default_accessory_identity());
    ASSERT_EQ(steps.size(), 8U);
    struct Expected {
        const char* name;
        std::uint8_t request;
        std::uint16_t index;
        std::string payload;
        std::uint16_t length;
        UsbDirection direction;
        UsbStep trace;
    };
    const AccessoryIdentity id = default_accessory_identity();
    const Expected expected[] = {
        {"get_protocol", 51, 0, "", 2, UsbDirection::In, UsbStep::AoaGetProtocol},
        {"send_manufacturer", 52, 0, std::string("merzo\0", 6), 0, UsbDirection::Out, UsbStep::AoaSendString},
        {"send_model", 52, 1, std::string("VoktaM0\0", 8), 0, UsbDirection::Out, UsbStep::AoaSendString},
        {"send_description", 52, 2, std::string("Vokta\0", 6), 0, UsbDirection::Out, UsbStep::AoaSendString},
        {"send_version", 52, 3, std::string("1\0", 2), 0, UsbDirection::Out, UsbStep::AoaSendString},
        {"send_uri", 52, 4, id.uri + std::string(1, '\0'), 0, UsbDirection::Out, UsbStep::AoaSendString},
        {"send_serial", 52, 5, std::string("vokta-m0\0", 9), 0, UsbDirection::Out, UsbStep::AoaSendString},
        {"start_accessory", 53, 0, "", 0, UsbDirection::Out, UsbStep::AoaStartAccessory},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(steps[i].name, expected[i].name);
        EXPECT_EQ(steps[i].request, expected[i].request);
        EXPECT_EQ(steps[i].value, 0);
        EXPECT_EQ(steps[i].index, expected[i].index);
        EXPECT_EQ(text_of(steps[i].payload), expected[i].payload);
        EXPECT_EQ(steps[i].length, expected[i].length);
        EXPECT_EQ(steps[i].direction, expected[i].direction);
        EXPECT_EQ(steps[i].timeout_ms, 1000U);
        EXPECT_EQ(trace_step_for(steps[i].name), expected[i].trace);
        const UsbControlRequest request = control_request(steps[i]);
        EXPECT_EQ(request_type_byte(request), expected[i].direction == UsbDirection::In ? 0xC0 : 0x40);
    }
    EXPECT_TRUE(id.uri.starts_with("https://"));
    EXPECT_TRUE(id.uri.ends_with("/"));
}

TEST(AoaSteps, EmptyFieldStillSendsItsNulByte) {
    AccessoryIdentity identity = default_accessory_identity();
    identity.description.clear();
    const auto steps = aoa_steps(identity);
    EXPECT_EQ(steps[3].payload, std::vector<std::uint8_t>{0});
}

TEST(FindReenumerated, MatchesAccessoryBySerial) {
    const std::vector<UsbDeviceInfo> devices = {
        make_device(0x04E8, 0x6860, "bus-001/addr-003", "R58M"),
        make_device(0x18D1, 0x2D01, "bus-001/addr-008", "OTHER"),
        make_device(0x18D1, 0x2D00, "bus-001/addr-009", std::nullopt),
        make_device(0x18D1, 0x2D01, "bus-001/addr-010", "R58M"),
    };
    EXPECT_EQ(find_reenumerated(devices, "R58M")->platform_id, "bus-001/addr-010");
    EXPECT_EQ(find_reenumerated(devices, std::nullopt)->platform_id, "bus-001/addr-009");
    EXPECT_EQ(find_reenumerated(devices, "r58m"), std::nullopt);
}

// A phone that answers every step and shows up as an accessory after a few listings.
class ActivationTest : public ::testing::Test {
protected:
    ActivationTest() {
        backend_.on_transfer = [this](const UsbControlRequest& request) -> std::expected<Bytes, UsbError> {
            if (request.request == aoa_request::kGetProtocol) return protocol_answer_;
            if (fail_request_ == request.request) return std::unexpected(usb_error_from_libusb(-9));
            return Bytes{};
        };
        backend_.on_enumerate = [this](int call) -> std::expected<std::vector<UsbDeviceInfo>, UsbError> {
            if (call < appears_after_) return std::unexpected(usb_error_from_libusb(-1));
            return std::vector<UsbDeviceInfo>{make_device(0x18D1, 0x2D01, "bus-001/addr-011/port-2", serial_)};
        };
    }

    std::expected<UsbDeviceInfo, AoaActivationError> activate(std::chrono::milliseconds timeout) {
        return activate_aoa(
            backend_, phone_, default_accessory_identity(),
            [this](UsbEvent event) { events_.push_back(std::move(event)); }, timeout, backend_.pacing());
    }

    FakeUsbBackend backend_;
    UsbDeviceId phone_{0x04E8, 0x6860, "bus-001/addr-005/port-2", "R58M"};
    std::optional<std::string> serial_ = "R58M";
    Bytes protocol_answer_{2, 0};
    std::optional<std::uint8_t> fail_request_;
    int appears_after_ = 0;
    std::vector<UsbEvent> events_;
};

TEST_F(ActivationTest, RunsTheStepsAndFindsTheAccessory) {
    appears_after_ = 2;
    const auto found = activate(3000ms);
    ASSERT_TRUE(found) << display_text(found.error());
    EXPECT_EQ(found->platform_id, "bus-001/addr-011/port-2");
    ASSERT_EQ(backend_.sent.size(), 8U);
    EXPECT_EQ(backend_.closed, 1);
    ASSERT_EQ(events_.size(), 9U);
    EXPECT_EQ(events_[0].message, "get_protocol: AOA protocol v2");
    EXPECT_EQ(events_[0].code, "aoa.get_protocol.ok");
    EXPECT_EQ(events_[0].usb->length, 0);
    EXPECT_EQ(events_[1].message, "send_manufacturer: ok");
    EXPECT_EQ(events_[1].step, UsbStep::AoaSendString);
    EXPECT_EQ(events_[1].usb->length, 6);
    EXPECT_EQ(events_[1].usb->request, 52);
    EXPECT_EQ(events_[1].usb->elapsed_micros, 10U);
    EXPECT_EQ(events_[1].usb->native_code, std::nullopt);
    EXPECT_EQ(events_[7].code, "aoa.start_accessory.ok");
    EXPECT_EQ(events_[7].step, UsbStep::AoaStartAccessory);
    EXPECT_EQ(events_[8].message, "re-enumerated as 0x18d1:0x2d01");
    EXPECT_EQ(events_[8].code, "aoa.reenumerated");
    EXPECT_EQ(events_[8].device_platform_id, "bus-001/addr-011/port-2");
    EXPECT_EQ(events_[8].usb, std::nullopt);
    // Failed listings are dropped and retried every 100 ms, the first one right away.
    ASSERT_EQ(backend_.enumerated_at.size(), 3U);
    EXPECT_EQ(backend_.enumerated_at[1] - backend_.enumerated_at[0], 100ms);
    EXPECT_EQ(backend_.enumerated_at[2] - backend_.enumerated_at[1], 100ms);
}

TEST_F(ActivationTest, ProtocolOneStillActivates) {
    protocol_answer_ = {1, 0};
    ASSERT_TRUE(activate(0ms + 1ms));
    EXPECT_EQ(events_[0].message, "get_protocol: AOA protocol v1");
    EXPECT_EQ(backend_.sent.size(), 8U);
}

TEST_F(ActivationTest, ShortProtocolAnswerCountsAsOk) {
    protocol_answer_ = {2};
    ASSERT_TRUE(activate(1ms));
    EXPECT_EQ(events_[0].message, "get_protocol: ok");
}

TEST_F(ActivationTest, ProtocolZeroStopsAfterTheFirstStep) {
    protocol_answer_ = {0, 0};
    const auto result = activate(3000ms);
    ASSERT_FALSE(result);
    EXPECT_EQ(display_text(result.error()), "device bus-001/addr-005/port-2 does not advertise AOA protocol");
    EXPECT_EQ(backend_.sent.size(), 1U);
    EXPECT_EQ(backend_.closed, 1);
    ASSERT_EQ(events_.size(), 1U);
    EXPECT_EQ(events_[0].severity, UsbSeverity::Error);
    EXPECT_EQ(events_[0].code, "aoa.not_supported");
    EXPECT_EQ(events_[0].message, "get_protocol: device returned AOA protocol 0 (not supported)");
    EXPECT_EQ(events_[0].usb->native_code, 0);
}

TEST_F(ActivationTest, FailedStepStopsTheSequence) {
    fail_request_ = aoa_request::kStart;
    const auto result = activate(3000ms);
    ASSERT_FALSE(result);
    EXPECT_EQ(display_text(result.error()),
              "usb error during activation step `start_accessory`: usb error [Pipe]: Pipe "
              "(native_code=Some(-9))");
    EXPECT_EQ(backend_.closed, 1);
    EXPECT_TRUE(backend_.enumerated_at.empty());
    ASSERT_EQ(events_.size(), 8U);
    EXPECT_EQ(events_.back().code, "aoa.start_accessory.failed");
    EXPECT_EQ(events_.back().usb->native_code, -9);
    EXPECT_EQ(events_.back().message, "start_accessory: usb error [Pipe]: Pipe (native_code=Some(-9))");
}

TEST_F(ActivationTest, TimesOutWhenTheAccessoryNeverAppears) {
    appears_after_ = 1000000;
    const auto result = activate(3000ms);
    ASSERT_FALSE(result);
    EXPECT_EQ(display_text(result.error()), "device did not re-enumerate as AOA within 3000 ms");
    EXPECT_EQ(events_.back().code, "aoa.reenum_timeout");
    EXPECT_EQ(events_.back().message, "device did not re-enumerate into AOA within 3000 ms");
    EXPECT_EQ(events_.back().device_platform_id, "bus-001/addr-005/port-2");
    EXPECT_EQ(backend_.enumerated_at.size(), 30U);
}

TEST_F(ActivationTest, ZeroTimeoutEndsTheWaitAtOnce) {
    const auto result = activate(0ms);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), AoaActivationError{aoa_error::NotReenumerated{0}});
    EXPECT_TRUE(backend_.enumerated_at.empty());
}

TEST_F(ActivationTest, HugeTimeoutDoesNotOverflowTheDeadline) {
    ASSERT_TRUE(activate(std::chrono::milliseconds::max()));
}

TEST_F(ActivationTest, PhoneWithoutSerialIsFoundOnlyWithoutSerial) {
    phone_.serial.reset();
    serial_ = "SOMETHING";
    ASSERT_FALSE(activate(250ms));
    serial_.reset();
    events_.clear();
    ASSERT_TRUE(activate(250ms));
}

TEST_F(ActivationTest, AccessoryPidIsRefusedWithoutTraffic) {
    phone_ = {0x1234, 0x2D01, "bus-001/addr-007", "R58M"};
    const auto result = activate(3000ms);
    ASSERT_FALSE(result);
    EXPECT_EQ(display_text(result.error()), "device bus-001/addr-007 is already in AOA mode (pid=0x2d01)");
    EXPECT_EQ(backend_.opened, 0);
    ASSERT_EQ(events_.size(), 1U);
    EXPECT_EQ(events_[0].code, "aoa.already_active");
    EXPECT_EQ(events_[0].step, UsbStep::AoaReenumerate);
    EXPECT_EQ(events_[0].device_platform_id, "bus-001/addr-007");
}

TEST_F(ActivationTest, OpenFailureEmitsNothing) {
    backend_.open_error = open_error_from_libusb(-3, phone_.platform_id);
    const auto result = activate(3000ms);
    ASSERT_FALSE(result);
    EXPECT_EQ(display_text(result.error()),
              "open failed during activation: open failed [PermissionDenied] on "
              "bus-001/addr-005/port-2: Access (native_code=Some(-3))");
    EXPECT_TRUE(events_.empty());
}

TEST(ProbeAoa, AsksForTheProtocol) {
    FakeUsbBackend backend;
    Bytes answer{2, 0};
    backend.on_transfer = [&](const UsbControlRequest&) -> std::expected<Bytes, UsbError> { return answer; };
    const UsbDeviceId phone{0x04E8, 0x6860, "bus-001/addr-005", "R58M"};

    const auto probe = backend.probe_aoa(phone);
    ASSERT_TRUE(probe);
    EXPECT_EQ(*probe, (AoaProbe{"bus-001/addr-005", "R58M", 0x04E8, 0x6860, 2, true}));
    EXPECT_EQ(backend.closed, 1);

    answer = {0, 0};
    EXPECT_EQ(backend.probe_aoa(phone).error(), AoaActivationError{aoa_error::NotAdvertised{"bus-001/addr-005"}});
    answer = {};
    EXPECT_FALSE(backend.probe_aoa(phone));

    backend.sent.clear();
    const auto accessory = backend.probe_aoa({0x18D1, 0x2D01, "bus-001/addr-006", std::nullopt});
    ASSERT_TRUE(accessory);
    EXPECT_EQ(accessory->protocol, 2);
    EXPECT_FALSE(accessory->needs_activation);
    EXPECT_TRUE(backend.sent.empty());

    backend.on_transfer = [](const UsbControlRequest&) -> std::expected<Bytes, UsbError> {
        return std::unexpected(usb_error_from_libusb(-7));
    };
    EXPECT_EQ(display_text(backend.probe_aoa(phone).error()),
              "usb error during activation step `get_protocol`: usb error [Timeout]: Timeout "
              "(native_code=Some(-7))");
}

}  // namespace
}  // namespace vokta_pal
