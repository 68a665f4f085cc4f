#include "pal/accessory.hpp"

#include <utility>

#include <fmt/format.h>

#include "pal/device_identity.hpp"
#include "pal/transfer_timing.hpp"

namespace vokta_pal {
namespace {

constexpr std::string_view kGetProtocolStep = "get_protocol";
constexpr std::string_view kStartStep = "start_accessory";

AccessoryStep string_step(std::string_view name, std::uint16_t index, const std::string& text) {
    AccessoryStep step;
    step.name = name;
    step.request = aoa_request::kSendString;
    step.index = index;
    step.payload.assign(text.begin(), text.end());
    step.payload.push_back(0);
    return step;
}

UsbTransferTrace step_trace(const AccessoryStep& step, std::optional<std::int64_t> native_code, ElapsedMicros elapsed) {
    return {step.request, step.value, step.index, static_cast<std::uint16_t>(step.payload.size()),
            native_code,  elapsed};
}

void emit(const UsbEventSink& sink, UsbEvent event) {
    if (sink) sink(std::move(event));
}

std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::time_point now,
                                                     std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
    if (timeout >= room) return Clock::time_point::max();
    return now + timeout;
}

}  // namespace

AccessoryIdentity default_accessory_identity() {
    return {"merzo", "VoktaM0", "Vokta", "1", "https://www.merzo.com/", "vokta-m0"};
}

std::vector<AccessoryStep> aoa_steps(const AccessoryIdentity& identity) {
    std::vector<AccessoryStep> steps;
    steps.reserve(8);
    AccessoryStep get_protocol;
    get_protocol.name = kGetProtocolStep;
    get_protocol.request = aoa_request::kGetProtocol;
    get_protocol.length = 2;
    get_protocol.direction = UsbDirection::In;
    steps.push_back(std::move(get_protocol));
    steps.push_back(string_step("send_manufacturer", 0, identity.manufacturer));
    steps.push_back(string_step("send_model", 1, identity.model));
    steps.push_back(string_step("send_description", 2, identity.description));
    steps.push_back(string_step("send_version", 3, identity.version));
    steps.push_back(string_step("send_uri", 4, identity.uri));
    steps.push_back(string_step("send_serial", 5, identity.serial));
    AccessoryStep start;
    start.name = kStartStep;
    start.request = aoa_request::kStart;
    steps.push_back(std::move(start));
    return steps;
}

UsbControlRequest control_request(const AccessoryStep& step) {
    UsbControlRequest request;
    request.data = step.payload;
    request.timeout_ms = step.timeout_ms;
    request.value = step.value;
    request.index = step.index;
    request.length = step.length;
    request.direction = step.direction;
    request.request_type = UsbRequestType::Vendor;
    request.recipient = UsbRecipient::Device;
    request.request = step.request;
    return request;
}

UsbStep trace_step_for(std::string_view step_name) noexcept {
    if (step_name == kGetProtocolStep) return UsbStep::AoaGetProtocol;
    if (step_name == kStartStep) return UsbStep::AoaStartAccessory;
    return UsbStep::AoaSendString;
}

std::optional<UsbDeviceInfo> find_reenumerated(std::span<const UsbDeviceInfo> devices,
                                               const std::optional<std::string>& serial) {
    for (const UsbDeviceInfo& device : devices) {
        if (device.vid != kGoogleVendorId || !is_accessory_pid(device.pid)) continue;
        if (device.serial == serial) return device;
    }
    return std::nullopt;
}

std::expected<UsbDeviceInfo, AoaActivationError> activate_aoa(UsbBackend& backend, const UsbDeviceId& device,
                                                              const AccessoryIdentity& identity,
                                                              const UsbEventSink& sink,
                                                              std::chrono::milliseconds reenumeration_timeout,
                                                              const Pacing& pacing) {
    if (is_accessory_pid(device.pid)) {
        emit(sink, UsbEvent::make(UsbSeverity::Info, UsbStep::AoaReenumerate, "device already in AOA mode")
                       .with_device(device.platform_id)
                       .with_code("aoa.already_active"));
        return std::unexpected(AoaActivationError{aoa_error::AlreadyAccessory{device.platform_id, device.pid}});
    }

    auto opened = backend.open(device);
    if (!opened) {
        return std::unexpected(AoaActivationError{aoa_error::OpenFailed{std::move(opened.error())}});
    }
    std::unique_ptr<UsbDeviceHandle> handle = std::move(*opened);

    for (const AccessoryStep& step : aoa_steps(identity)) {
        const std::string name(step.name);
        const auto started = pacing.now();
        auto result = backend.control_transfer(*handle, control_request(step));
        const ElapsedMicros elapsed = elapsed_micros_between(started, pacing.now());
        const UsbStep trace_step = trace_step_for(step.name);

        if (!result) {
            UsbError error = std::move(result.error());
            emit(sink, UsbEvent::make(UsbSeverity::Error, trace_step, name + ": " + display_text(error))
                           .with_device(device.platform_id)
                           .with_transfer(step_trace(step, error.native_code, elapsed))
                           .with_code("aoa." + name + ".failed"));
            return std::unexpected(AoaActivationError{aoa_error::StepFailed{name, std::move(error)}});
        }

        std::string message = name + ": ok";
        if (step.name == kGetProtocolStep && result->size() >= 2) {
            const auto protocol = static_cast<std::uint16_t>((*result)[0] | ((*result)[1] << 8));
            if (protocol == 0) {
                emit(sink, UsbEvent::make(UsbSeverity::Error, trace_step,
                                          name + ": device returned AOA protocol 0 (not supported)")
                               .with_device(device.platform_id)
                               .with_transfer(step_trace(step, 0, elapsed))
                               .with_code("aoa.not_supported"));
                return std::unexpected(AoaActivationError{aoa_error::NotAdvertised{device.platform_id}});
            }
            message = fmt::format("{}: AOA protocol v{}", name, protocol);
        }
        emit(sink, UsbEvent::make(UsbSeverity::Info, trace_step, std::move(message))
                       .with_device(device.platform_id)
                       .with_transfer(step_trace(step, std::nullopt, elapsed))
                       .with_code("aoa." + name + ".ok"));
    }
    handle.reset();

    // The phone drops off the bus and comes back under an accessory product id and a new
    // address; its serial is what finds it again.
    const auto deadline = deadline_after(pacing.now(), reenumeration_timeout);
    for (;;) {
        if (pacing.now() >= deadline) {
            const auto waited = static_cast<std::uint64_t>(reenumeration_timeout.count());
            emit(sink, UsbEvent::make(UsbSeverity::Error, UsbStep::AoaReenumerate,
                                      fmt::format("device did not re-enumerate into AOA within "
                                                  "{} ms",
                                                  waited))
                           .with_device(device.platform_id)
                           .with_code("aoa.reenum_timeout"));
            return std::unexpected(AoaActivationError{aoa_error::NotReenumerated{waited}});
        }
        if (auto devices = backend.enumerate()) {
            if (auto found = find_reenumerated(*devices, device.serial)) {
                emit(sink, UsbEvent::make(UsbSeverity::Info, UsbStep::AoaReenumerate,
                                          fmt::format("re-enumerated as 0x{:04x}:0x{:04x}", found->vid, found->pid))
                               .with_device(found->platform_id)
                               .with_code("aoa.reenumerated"));
                return std::move(*found);
            }
        }
        pacing.pause(kReenumerationPoll);
    }
}

}  // namespace vokta_pal
