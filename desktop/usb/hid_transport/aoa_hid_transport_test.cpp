#include "desktop/usb/hid_transport/aoa_hid_transport.hpp"

#include <gtest/gtest.h>

#include "common/log/testing.hpp"
#include "pal/accessory.hpp"
#include "pal/fake_usb_backend.hpp"

namespace vokta::hid_transport {
namespace {

using namespace std::chrono_literals;
using vokta::hid::HidDeviceKind;
using vokta_pal::UsbControlRequest;
using vokta_pal::UsbError;
using vokta_pal::UsbErrorKind;
namespace aoa = vokta_pal::aoa_request;

struct Seen {
    std::uint8_t request;
    std::uint16_t value;
    std::uint16_t index;
    friend bool operator==(const Seen&, const Seen&) = default;
};

class AoaTransportTest : public ::testing::Test {
protected:
    AoaTransportTest() : backend_(std::make_shared<vokta_pal::testing::FakeUsbBackend>()) {
        backend_->transfer_times = {0us};
    }

    std::expected<std::unique_ptr<AoaHidTransport>, std::string> open(std::vector<HidDeviceKind> kinds) {
        return open_aoa(backend_, lock_, device_, std::move(kinds), backend_->pacing());
    }

    std::vector<Seen> seen() const {
        std::vector<Seen> out;
        for (const UsbControlRequest& r : backend_->sent) out.push_back({r.request, r.value, r.index});
        return out;
    }

    std::shared_ptr<vokta_pal::testing::FakeUsbBackend> backend_;
    std::shared_ptr<std::mutex> lock_ = std::make_shared<std::mutex>();
    vokta_pal::UsbDeviceId device_{0x18D1, 0x2D01, "bus-001/addr-005/port-1", "S1"};
};

TEST_F(AoaTransportTest, RegistersEachKindWithItsDescriptorAndAPauseAfterIt) {
    const auto started = backend_->clock.now();
    auto transport = open({HidDeviceKind::Keyboard, HidDeviceKind::Mouse, HidDeviceKind::Touch});
    ASSERT_TRUE(transport) << transport.error();
    const std::vector<Seen> expected = {{aoa::kRegisterHid, 1, 63}, {aoa::kSetHidReportDescriptor, 1, 0},
                                        {aoa::kRegisterHid, 2, 67}, {aoa::kSetHidReportDescriptor, 2, 0},
                                        {aoa::kRegisterHid, 3, 80}, {aoa::kSetHidReportDescriptor, 3, 0}};
    EXPECT_EQ(seen(), expected);
    EXPECT_EQ(backend_->sent[1].data.size(), 63U);
    EXPECT_EQ(backend_->sent[3].data.size(), 67U);
    EXPECT_EQ(backend_->sent[5].data.size(), 80U);
    EXPECT_EQ(backend_->clock.now() - started, 300ms);
    EXPECT_EQ((*transport)->registered_ids(), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ((*transport)->move_pace(), (MovePace{2ms, 0ns}));
}

TEST_F(AoaTransportTest, FailedDescriptorUnregistersEverythingSoFarAndCloses) {
    log::testing::CapturedLog log;
    backend_->on_transfer = [](const UsbControlRequest& r) -> std::expected<vokta_pal::Bytes, UsbError> {
        if (r.request == aoa::kSetHidReportDescriptor && r.value == 2) {
            return std::unexpected(UsbError{UsbErrorKind::Pipe, "Pipe", -9});
        }
        return vokta_pal::Bytes{};
    };
    auto transport = open({HidDeviceKind::Keyboard, HidDeviceKind::Mouse, HidDeviceKind::Touch});
    ASSERT_FALSE(transport);
    EXPECT_EQ(transport.error(), "hid_register_failed");
    const std::vector<Seen> expected = {{aoa::kRegisterHid, 1, 63},  {aoa::kSetHidReportDescriptor, 1, 0},
                                        {aoa::kRegisterHid, 2, 67},  {aoa::kSetHidReportDescriptor, 2, 0},
                                        {aoa::kUnregisterHid, 1, 0}, {aoa::kUnregisterHid, 2, 0}};
    EXPECT_EQ(seen(), expected);
    EXPECT_EQ(backend_->closed, 1);
    const auto warning = log.find_containing("hid register failed: ");
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->field("kind"), "mouse");
}

TEST_F(AoaTransportTest, OpenFailureNamesTheOpenErrorCode) {
    backend_->open_error = vokta_pal::UsbOpenError{vokta_pal::UsbOpenErrorKind::DeviceGone, "x", "gone", {}};
    auto transport = open({HidDeviceKind::Touch});
    ASSERT_FALSE(transport);
    EXPECT_EQ(transport.error(), "hid_open_failed_device_gone");
}

TEST_F(AoaTransportTest, SendIsOneHidEventAndFailuresAreClassified) {
    auto opened = open({HidDeviceKind::Touch});
    ASSERT_TRUE(opened);
    AoaHidTransport& transport = **opened;
    backend_->sent.clear();
    const std::vector<std::uint8_t> report = {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 1};
    ASSERT_TRUE(transport.send_report(3, report));
    ASSERT_EQ(backend_->sent.size(), 1U);
    EXPECT_EQ(backend_->sent[0].request, aoa::kSendHidEvent);
    EXPECT_EQ(backend_->sent[0].value, 3);
    EXPECT_EQ(backend_->sent[0].data, report);

    struct Case {
        std::int64_t native;
        UsbErrorKind kind;
        SendClass expected;
    };
    const Case cases[] = {
        {-4, UsbErrorKind::NoDevice, SendClass::device_lost}, {-1, UsbErrorKind::Io, SendClass::transient},
        {-5, UsbErrorKind::NotFound, SendClass::transient},   {-7, UsbErrorKind::Timeout, SendClass::failed},
        {-9, UsbErrorKind::Pipe, SendClass::failed},          {-8, UsbErrorKind::Overflow, SendClass::failed},
        {-12, UsbErrorKind::NotSupported, SendClass::failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.native);
        const UsbError error = vokta_pal::usb_error_from_libusb(static_cast<int>(c.native));
        ASSERT_EQ(error.kind, c.kind);
        backend_->on_transfer = [error](const UsbControlRequest&) -> std::expected<vokta_pal::Bytes, UsbError> {
            return std::unexpected(error);
        };
        const auto failed = transport.send_report(5, report);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().send_class, c.expected);
        EXPECT_EQ(failed.error().message, "accessory 5: " + vokta_pal::display_text(error));
    }
}

TEST_F(AoaTransportTest, RebuildReregistersUnderTheLockAndKeepsTheOldHandleOnFailure) {
    auto opened = open({HidDeviceKind::Keyboard, HidDeviceKind::Touch});
    ASSERT_TRUE(opened);
    AoaHidTransport& transport = **opened;
    backend_->sent.clear();
    ASSERT_TRUE(transport.rebuild());
    const std::vector<Seen> expected = {{aoa::kUnregisterHid, 1, 0}, {aoa::kUnregisterHid, 3, 0},
                                        {aoa::kRegisterHid, 1, 63},  {aoa::kSetHidReportDescriptor, 1, 0},
                                        {aoa::kRegisterHid, 3, 80},  {aoa::kSetHidReportDescriptor, 3, 0}};
    EXPECT_EQ(seen(), expected);
    EXPECT_EQ(backend_->opened, 2);
    EXPECT_EQ(backend_->closed, 1);

    // The phone came back under a new address: the stored id no longer opens.
    backend_->open_error = vokta_pal::UsbOpenError{vokta_pal::UsbOpenErrorKind::DeviceGone, "x", "gone", {}};
    const auto failed = transport.rebuild();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "hid_open_failed_device_gone");
    EXPECT_EQ(transport.registered_ids(), (std::vector<std::uint8_t>{1, 3}));
    backend_->on_transfer = {};
    EXPECT_TRUE(transport.send_report(1, std::vector<std::uint8_t>(8, 0)));
}

TEST_F(AoaTransportTest, CloseUnregistersAndAFailedUnregisterOnlyWarns) {
    log::testing::CapturedLog log;
    auto opened = open({HidDeviceKind::Keyboard, HidDeviceKind::Mouse});
    ASSERT_TRUE(opened);
    backend_->sent.clear();
    backend_->on_transfer = [](const UsbControlRequest& r) -> std::expected<vokta_pal::Bytes, UsbError> {
        if (r.value == 1) return std::unexpected(UsbError{UsbErrorKind::Pipe, "Pipe", -9});
        return vokta_pal::Bytes{};
    };
    (*opened)->close();
    const std::vector<Seen> expected = {{aoa::kUnregisterHid, 1, 0}, {aoa::kUnregisterHid, 2, 0}};
    EXPECT_EQ(seen(), expected);
    EXPECT_EQ(backend_->closed, 1);
    const auto warning = log.find_containing("unregister_hid failed: ");
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->field("accessory_id"), "1");
    opened->reset();
    EXPECT_EQ(backend_->sent.size(), 2U);
}

}  // namespace
}  // namespace vokta::hid_transport
