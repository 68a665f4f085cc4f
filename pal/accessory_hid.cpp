#include "pal/accessory_hid.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "hid/hid_device.hpp"
#include "pal/accessory.hpp"
#include "pal/transfer_timing.hpp"

namespace vokta_pal {
namespace {

constexpr std::chrono::milliseconds kAfterDescriptorPause{100};

UsbControlRequest vendor_out(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                             std::span<const std::uint8_t> data) {
    UsbControlRequest out;
    out.data.assign(data.begin(), data.end());
    out.timeout_ms = kAccessoryTimeoutMs;
    out.value = value;
    out.index = index;
    out.direction = UsbDirection::Out;
    out.request_type = UsbRequestType::Vendor;
    out.recipient = UsbRecipient::Device;
    out.request = request;
    return out;
}

}  // namespace

UsbControlRequest register_hid_request(std::uint8_t hid_id, std::uint16_t descriptor_length) {
    return vendor_out(aoa_request::kRegisterHid, hid_id, descriptor_length, {});
}

UsbControlRequest unregister_hid_request(std::uint8_t hid_id) {
    return vendor_out(aoa_request::kUnregisterHid, hid_id, 0, {});
}

UsbControlRequest set_report_descriptor_request(std::uint8_t hid_id, std::span<const std::uint8_t> descriptor) {
    return vendor_out(aoa_request::kSetHidReportDescriptor, hid_id, 0, descriptor);
}

UsbControlRequest send_hid_event_request(std::uint8_t hid_id, std::span<const std::uint8_t> report) {
    return vendor_out(aoa_request::kSendHidEvent, hid_id, 0, report);
}

std::vector<HidTestStep> keyboard_test_steps() {
    const std::uint8_t id = vokta::hid::hid_id(vokta::hid::HidDeviceKind::Keyboard);
    const std::array<std::uint8_t, 8> neutral{};
    return {
        {"register_hid", UsbStep::HidRegister,
         register_hid_request(id, static_cast<std::uint16_t>(vokta::hid::kKeyboardReportDescriptor.size()))},
        {"set_report_desc", UsbStep::HidSetReportDesc,
         set_report_descriptor_request(id, vokta::hid::kKeyboardReportDescriptor)},
        {"neutral_report", UsbStep::HidSendInput, send_hid_event_request(id, neutral)},
        {"unregister_hid", UsbStep::HidUnregister, unregister_hid_request(id)},
    };
}

std::expected<HidTestOutcome, UsbError> hid_keyboard_test(UsbBackend& backend, UsbDeviceHandle& handle,
                                                          const std::string& platform_id, const UsbEventSink& sink,
                                                          const Pacing& pacing) {
    const std::vector<HidTestStep> steps = keyboard_test_steps();
    HidTestOutcome outcome;
    for (const HidTestStep& step : steps) {
        const std::string name(step.name);
        UsbTransferTrace trace{step.request.request, step.request.value,
                               step.request.index,   static_cast<std::uint16_t>(step.request.data.size()),
                               std::nullopt,         0};
        const auto started = pacing.now();
        auto result = backend.control_transfer(handle, step.request);
        trace.elapsed_micros = elapsed_micros_between(started, pacing.now());

        if (!result) {
            UsbError error = std::move(result.error());
            trace.native_code = error.native_code;
            if (sink) {
                sink(UsbEvent::make(UsbSeverity::Error, step.trace_step, name + ": " + display_text(error))
                         .with_device(platform_id)
                         .with_transfer(trace)
                         .with_code("hid." + name + ".failed"));
            }
            return std::unexpected(std::move(error));
        }
        if (sink) {
            sink(UsbEvent::make(UsbSeverity::Info, step.trace_step, name + ": ok")
                     .with_device(platform_id)
                     .with_transfer(trace)
                     .with_code("hid." + name + ".ok"));
        }
        const ElapsedMicros widest = std::numeric_limits<std::uint64_t>::max();
        outcome.longest_step_micros = std::max(outcome.longest_step_micros,
                                               static_cast<std::uint64_t>(std::min(trace.elapsed_micros, widest)));
        // The phone needs a moment to bring the new HID device up.
        if (step.request.request == aoa_request::kSetHidReportDescriptor) {
            pacing.pause(kAfterDescriptorPause);
        }
    }
    outcome.total_steps = steps.size();
    return outcome;
}

std::expected<HidTestOutcome, UsbError> run_hid_keyboard_test(UsbBackend& backend, const UsbDeviceId& device,
                                                              const UsbEventSink& sink, const Pacing& pacing) {
    auto opened = backend.open(device);
    if (!opened) {
        return std::unexpected(
            UsbError{UsbErrorKind::Io, "open before HID test failed: " + display_text(opened.error()), std::nullopt});
    }
    const std::unique_ptr<UsbDeviceHandle> handle = std::move(*opened);
    return hid_keyboard_test(backend, *handle, device.platform_id, sink, pacing);
}

}  // namespace vokta_pal
