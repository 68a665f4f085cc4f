#pragma once
// HID over the accessory link: registering a HID device, handing over its report descriptor,
// feeding it reports and unregistering it, all as vendor requests on the default endpoint; and
// the four-step keyboard self-test built on them.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pal/pacing.hpp"
#include "pal/usb_backend.hpp"
#include "pal/usb_error.hpp"
#include "pal/usb_event.hpp"

namespace vokta_pal {

// Register: value the HID id, index the descriptor length.
UsbControlRequest register_hid_request(std::uint8_t hid_id, std::uint16_t descriptor_length);
UsbControlRequest unregister_hid_request(std::uint8_t hid_id);
// The whole descriptor in one request.
UsbControlRequest set_report_descriptor_request(std::uint8_t hid_id, std::span<const std::uint8_t> descriptor);
UsbControlRequest send_hid_event_request(std::uint8_t hid_id, std::span<const std::uint8_t> report);

struct HidTestStep {
    std::string_view name;
    UsbStep trace_step;
    UsbControlRequest request;
};

// register_hid, set_report_desc, neutral_report, unregister_hid, all for HID id 1.
std::vector<HidTestStep> keyboard_test_steps();

struct HidTestOutcome {
    std::size_t total_steps = 0;
    std::uint64_t longest_step_micros = 0;
};

// Runs the four steps on an open accessory device; stops at the first failure (a registered
// keyboard is then left registered).
std::expected<HidTestOutcome, UsbError> hid_keyboard_test(UsbBackend& backend, UsbDeviceHandle& handle,
                                                          const std::string& platform_id, const UsbEventSink& sink,
                                                          const Pacing& pacing = {});

// Opens the device, runs the test and closes the device whatever the outcome.
std::expected<HidTestOutcome, UsbError> run_hid_keyboard_test(UsbBackend& backend, const UsbDeviceId& device,
                                                              const UsbEventSink& sink, const Pacing& pacing = {});

}  // namespace vokta_pal
