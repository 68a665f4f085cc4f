// The USB platform layer over the real libusb against the emulated phone.
#include "testing/emulated_phone/emulated_phone.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "hid/hid_device.hpp"
#include "pal/accessory.hpp"
#include "pal/accessory_hid.hpp"
#include "pal/libusb_backend.hpp"
#include "testing/emulated_phone/phone_on_libusb.hpp"
#include "testing/eventually.hpp"
#include "testing/hid_reports/hid_reports.hpp"

namespace vokta::testing::emulated_phone {
namespace {

using namespace std::chrono_literals;
using vokta_pal::UsbDeviceInfo;

// Test processes run side by side, each with its own bus; serials still differ per test so a
// device left over from an earlier test of the same process is never mistaken for this one's.
std::string unique_serial() {
    static int counter = 0;
    return "EMU" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

class EmulatedPhoneTest : public ::testing::Test {
protected:
    std::unique_ptr<EmulatedPhone> plug(PhoneBehaviour behaviour = {}) {
        if (behaviour.serial) behaviour.serial = unique_serial();
        auto phone = EmulatedPhone::plug_in(std::move(behaviour));
        const std::string platform_id = phone->platform_id();
        EXPECT_TRUE(listed(platform_id)) << platform_id;
        return phone;
    }

    // libusb learns of arrivals and departures from uevents, a moment after they happen.
    std::optional<UsbDeviceInfo> listed(const std::string& platform_id, std::chrono::milliseconds timeout = 5s) {
        return wait_listed(*backend_, platform_id, timeout);
    }

    bool unlisted(const std::string& platform_id) {
        return eventually([&] { return !listed(platform_id, 0ms); }, 5s, 20ms);
    }

    std::expected<UsbDeviceInfo, vokta_pal::AoaActivationError> activate(const EmulatedPhone& phone,
                                                                         std::chrono::milliseconds timeout = 5000ms) {
        const auto device = listed(phone.platform_id());
        if (!device) return std::unexpected(vokta_pal::AoaActivationError{});
        return vokta_pal::activate_aoa(
            *backend_, device->id, vokta_pal::default_accessory_identity(),
            [this](vokta_pal::UsbEvent event) { events_.push_back(std::move(event)); }, timeout);
    }

    std::shared_ptr<vokta_pal::UsbBackend> backend_ = vokta_pal::libusb_backend();
    std::vector<vokta_pal::UsbEvent> events_;
};

TEST_F(EmulatedPhoneTest, EnumerationListsThePhoneAsAndroidCandidate) {
    const auto phone = plug();
    const auto device = listed(phone->platform_id());
    ASSERT_TRUE(device);
    EXPECT_EQ(device->vid, 0x04E8);
    EXPECT_EQ(device->pid, 0x6860);
    EXPECT_EQ(device->bcd_device, 0x0400);
    EXPECT_EQ(device->capability, vokta_pal::UsbCapability::AndroidCandidate);
    EXPECT_EQ(device->manufacturer, "samsung");
    EXPECT_EQ(device->product, "Galaxy Emulated");
    EXPECT_TRUE(device->serial && device->serial->starts_with("EMU"));
    EXPECT_EQ(device->id, (vokta_pal::UsbDeviceId{0x04E8, 0x6860, device->platform_id, device->serial}));
    ASSERT_EQ(device->interfaces.size(), 2U);
    EXPECT_EQ(device->interfaces[0].interface_class, 0x06);
    EXPECT_EQ(device->interfaces[1].interface_class, 0xFF);
    EXPECT_EQ(device->interfaces[1].hardware_id, "USB\\VID_04E8&PID_6860&MI_01");
    EXPECT_EQ(device->interfaces[1].current_driver, std::nullopt);
    ASSERT_EQ(device->interfaces[1].endpoints.size(), 2U);
    EXPECT_EQ(device->interfaces[1].endpoints[0],
              (vokta_pal::UsbEndpointInfo{0x82, vokta_pal::EndpointDirection::In, vokta_pal::TransferType::Bulk, 512}));
    EXPECT_TRUE(device->platform_id.starts_with("bus-001/addr-"));
    EXPECT_NE(device->platform_id.find("/port-"), std::string::npos);
}

TEST_F(EmulatedPhoneTest, ActivationRunsTheProtocolAndFindsTheAccessoryBySerial) {
    const auto phone = plug();
    const std::string before = phone->platform_id();
    const auto accessory = activate(*phone);
    ASSERT_TRUE(accessory) << vokta_pal::display_text(accessory.error());
    EXPECT_EQ(accessory->vid, 0x18D1);
    EXPECT_EQ(accessory->pid, 0x2D01);
    EXPECT_EQ(accessory->capability, vokta_pal::UsbCapability::AoaAccessory);
    EXPECT_NE(accessory->platform_id, before);
    EXPECT_EQ(accessory->platform_id, phone->platform_id());
    EXPECT_EQ(phone->mode(), PhoneMode::Accessory);

    const auto seen = phone->accessory_transfers();
    ASSERT_EQ(seen.size(), 8U);
    EXPECT_EQ(seen[0].request, 51);
    EXPECT_EQ(seen[0].request_type, 0xC0);
    EXPECT_EQ(seen[0].length, 2);
    const std::string uri = vokta_pal::default_accessory_identity().uri;
    const std::string strings[] = {"merzo", "VoktaM0", "Vokta", "1", uri, "vokta-m0"};
    for (std::uint16_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(strings[i]);
        EXPECT_EQ(seen[1 + i].request, 52);
        EXPECT_EQ(seen[1 + i].request_type, 0x40);
        EXPECT_EQ(seen[1 + i].index, i);
        std::string expected = strings[i];
        expected.push_back('\0');
        EXPECT_EQ(std::string(seen[1 + i].data.begin(), seen[1 + i].data.end()), expected);
    }
    EXPECT_EQ(seen[7].request, 53);
    EXPECT_EQ(events_.size(), 9U);
    EXPECT_EQ(events_.back().code, "aoa.reenumerated");
}

TEST_F(EmulatedPhoneTest, KeyboardTestRegistersDescribesSendsAndUnregisters) {
    const auto phone = plug();
    const auto accessory = activate(*phone);
    ASSERT_TRUE(accessory) << vokta_pal::display_text(accessory.error());
    const auto outcome = vokta_pal::run_hid_keyboard_test(*backend_, accessory->id, [](vokta_pal::UsbEvent) {});
    ASSERT_TRUE(outcome) << vokta_pal::display_text(outcome.error());
    EXPECT_EQ(outcome->total_steps, 4U);

    const auto hid = phone->hid_devices();
    ASSERT_EQ(hid.count(1), 1U);
    const AccessoryHidDevice& keyboard = hid.at(1);
    EXPECT_EQ(keyboard.descriptor_length, 63);
    EXPECT_EQ(keyboard.descriptor, std::vector<std::uint8_t>(vokta::hid::kKeyboardReportDescriptor.begin(),
                                                             vokta::hid::kKeyboardReportDescriptor.end()));
    ASSERT_EQ(keyboard.events.size(), 1U);
    const auto neutral = hid_reports::decode_keyboard(keyboard.events[0]);
    ASSERT_TRUE(neutral);
    EXPECT_TRUE(neutral->released());
    EXPECT_FALSE(keyboard.registered);

    // Each report carries the moment its transfer arrived, after the transfers before it.
    ASSERT_TRUE(phone->wait_for_hid_events(1, 1, 0ms));
    EXPECT_FALSE(phone->wait_for_hid_events(1, 2, 0ms));
    const auto events = phone->hid_events(1);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].report, keyboard.events[0]);
    EXPECT_EQ(keyboard.event_times, std::vector{events[0].arrived_at});
    const auto seen = phone->accessory_transfers();
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1].arrived_at, seen[i].arrived_at);
    EXPECT_TRUE(phone->hid_events(1, 1).empty());
    EXPECT_TRUE(phone->hid_events(9).empty());
}

// A carrier's consumer (the phone app double's touch screen) hears each report of its HID id.
TEST_F(EmulatedPhoneTest, HidEventHookHearsEachReportOfItsIdBeforeTheTransferCompletes) {
    const auto phone = plug();
    const auto accessory = activate(*phone);
    ASSERT_TRUE(accessory) << vokta_pal::display_text(accessory.error());
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> heard;
    std::size_t other = 0;
    phone->on_hid_event(1, [&](std::span<const std::uint8_t> report) {
        const std::lock_guard lock(mutex);
        heard.emplace_back(report.begin(), report.end());
    });
    phone->on_hid_event(3, [&](std::span<const std::uint8_t>) {
        const std::lock_guard lock(mutex);
        ++other;
    });
    const auto outcome = vokta_pal::run_hid_keyboard_test(*backend_, accessory->id, [](vokta_pal::UsbEvent) {});
    ASSERT_TRUE(outcome) << vokta_pal::display_text(outcome.error());
    const std::lock_guard lock(mutex);
    ASSERT_EQ(heard.size(), 1U);
    EXPECT_EQ(heard[0], phone->hid_events(1).at(0).report);
    EXPECT_EQ(other, 0U);
}

TEST_F(EmulatedPhoneTest, RefusingPhoneFailsTheFirstStepWithAStall) {
    PhoneBehaviour behaviour;
    behaviour.refuse = true;
    const auto phone = plug(behaviour);
    const auto result = activate(*phone);
    ASSERT_FALSE(result);
    EXPECT_EQ(vokta_pal::display_text(result.error()),
              "usb error during activation step `get_protocol`: usb error [Pipe]: Pipe "
              "(native_code=Some(-9))");
    EXPECT_EQ(phone->accessory_transfers().size(), 1U);
}

TEST_F(EmulatedPhoneTest, ProtocolAnswersDecideWhetherActivationGoesOn) {
    struct Case {
        std::uint16_t protocol;
        std::size_t requests;
        bool activates;
    };
    for (const Case c : {Case{0, 1, false}, Case{1, 8, true}}) {
        SCOPED_TRACE(c.protocol);
        PhoneBehaviour behaviour;
        behaviour.protocol = c.protocol;
        const auto phone = plug(behaviour);
        const std::string platform_id = phone->platform_id();
        const auto result = activate(*phone);
        EXPECT_EQ(result.has_value(), c.activates);
        if (!c.activates) {
            EXPECT_EQ(vokta_pal::display_text(result.error()),
                      "device " + platform_id + " does not advertise AOA protocol");
        }
        EXPECT_EQ(phone->accessory_transfers().size(), c.requests);
    }
}

TEST_F(EmulatedPhoneTest, PhoneThatNeverComesBackTimesOut) {
    PhoneBehaviour behaviour;
    behaviour.comes_back = false;
    const auto phone = plug(behaviour);
    const auto result = activate(*phone, 400ms);
    ASSERT_FALSE(result);
    EXPECT_EQ(vokta_pal::display_text(result.error()), "device did not re-enumerate as AOA within 400 ms");
    // The phone leaves the bus on its own thread, which the activation's time limit does not wait for.
    EXPECT_TRUE(phone->wait_for_mode(PhoneMode::Away, 5s));
}

TEST_F(EmulatedPhoneTest, SlowPhoneWithinTheTimeoutStillActivates) {
    PhoneBehaviour behaviour;
    behaviour.response_delay = 30ms;
    const auto phone = plug(behaviour);
    const auto result = activate(*phone);
    ASSERT_TRUE(result) << vokta_pal::display_text(result.error());
    EXPECT_GE(events_[0].usb->elapsed_micros, 30000U);
}

TEST_F(EmulatedPhoneTest, PhoneSlowerThanTheTimeoutGivesATimeoutError) {
    PhoneBehaviour behaviour;
    behaviour.response_delay = 1500ms;
    const auto phone = plug(behaviour);
    const auto result = activate(*phone);
    ASSERT_FALSE(result);
    EXPECT_EQ(vokta_pal::display_text(result.error()),
              "usb error during activation step `get_protocol`: usb error [Timeout]: Timeout "
              "(native_code=Some(-7))");
}

TEST_F(EmulatedPhoneTest, AnAnswerCountsAsTakenOnlyOnceItsSenderReapedIt) {
    PhoneBehaviour behaviour;
    behaviour.response_delay = 500ms;
    const auto phone = plug(behaviour);
    const auto device = listed(phone->platform_id());
    ASSERT_TRUE(device);
    EXPECT_TRUE(phone->wait_for_answers_taken(0ms));
    std::optional<bool> probed;
    std::thread sender([&] { probed = backend_->probe_aoa(device->id).has_value(); });
    // Arrived, and answered, but not yet taken back. The transfer is recorded a moment before its
    // answer is queued, so the two are awaited together.
    EXPECT_TRUE(
        eventually([&] { return !phone->accessory_transfers().empty() && !phone->wait_for_answers_taken(0ms); }, 5s));
    EXPECT_TRUE(phone->wait_for_answers_taken(5000ms));
    sender.join();
    EXPECT_EQ(probed, true);
}

TEST_F(EmulatedPhoneTest, VanishedPhoneAnswersNoDeviceAndCannotBeOpened) {
    const auto phone = plug();
    const auto device = listed(phone->platform_id());
    ASSERT_TRUE(device);
    auto handle = backend_->open(device->id);
    ASSERT_TRUE(handle) << vokta_pal::display_text(handle.error());
    phone->vanish();
    ASSERT_TRUE(unlisted(device->platform_id));

    auto request = vokta_pal::control_request(vokta_pal::aoa_steps({}).front());
    const auto answer = backend_->control_transfer(**handle, request);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, vokta_pal::UsbErrorKind::NoDevice);

    const auto reopened = backend_->open(device->id);
    ASSERT_FALSE(reopened);
    EXPECT_EQ(vokta_pal::display_text(reopened.error()),
              "open failed [DeviceGone] on " + device->platform_id + ": device no longer present (native_code=None)");
}

TEST_F(EmulatedPhoneTest, PhoneWithoutSerialIsFoundAgainWithoutSerial) {
    PhoneBehaviour behaviour;
    behaviour.serial.reset();
    const auto phone = plug(behaviour);
    const auto result = activate(*phone);
    ASSERT_TRUE(result) << vokta_pal::display_text(result.error());
    EXPECT_EQ(result->serial, std::nullopt);
}

TEST_F(EmulatedPhoneTest, ProbeReportsTheProtocol) {
    const auto phone = plug();
    const auto device = listed(phone->platform_id());
    ASSERT_TRUE(device);
    const auto probe = backend_->probe_aoa(device->id);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->protocol, 2);
    EXPECT_TRUE(probe->needs_activation);
}

}  // namespace
}  // namespace vokta::testing::emulated_phone
