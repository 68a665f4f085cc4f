#pragma once
// Switching an Android phone into accessory mode: the protocol query, six identification
// strings, the start request, then the wait for the phone to come back as an accessory device.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pal/pacing.hpp"
#include "pal/usb_backend.hpp"
#include "pal/usb_device.hpp"
#include "pal/usb_error.hpp"
#include "pal/usb_event.hpp"

namespace vokta_pal {

// Request numbers of the accessory protocol.
namespace aoa_request {
inline constexpr std::uint8_t kGetProtocol = 51;
inline constexpr std::uint8_t kSendString = 52;
inline constexpr std::uint8_t kStart = 53;
inline constexpr std::uint8_t kRegisterHid = 54;
inline constexpr std::uint8_t kUnregisterHid = 55;
inline constexpr std::uint8_t kSetHidReportDescriptor = 56;
inline constexpr std::uint8_t kSendHidEvent = 57;
}  // namespace aoa_request

inline constexpr std::uint32_t kAccessoryTimeoutMs = 1000;
inline constexpr std::chrono::milliseconds kReenumerationPoll{100};

// The six identification strings, in the order they are sent.
struct AccessoryIdentity {
    std::string manufacturer;
    std::string model;
    std::string description;
    std::string version;
    std::string uri;
    std::string serial;
};

AccessoryIdentity default_accessory_identity();

// One control transfer of the activation.
struct AccessoryStep {
    std::string_view name;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::vector<std::uint8_t> payload;  // OUT steps: the string's UTF-8 bytes and one 0 byte
    std::uint16_t length = 0;           // IN steps: bytes to read
    UsbDirection direction = UsbDirection::Out;
    std::uint32_t timeout_ms = kAccessoryTimeoutMs;
};

// The eight steps: get_protocol, six send_* strings, start_accessory.
std::vector<AccessoryStep> aoa_steps(const AccessoryIdentity& identity);

// A vendor request to the device carrying the step's fields.
UsbControlRequest control_request(const AccessoryStep& step);

// aoa_get_protocol, aoa_start_accessory, or aoa_send_string for every other name.
UsbStep trace_step_for(std::string_view step_name) noexcept;

// The first accessory device (vendor 0x18D1, product 0x2D00 to 0x2D05) whose serial equals
// `serial`; without a serial, the first accessory device that has none either.
std::optional<UsbDeviceInfo> find_reenumerated(std::span<const UsbDeviceInfo> devices,
                                               const std::optional<std::string>& serial);

// Runs the steps on the device and waits up to `reenumeration_timeout` for it to re-enumerate;
// every step is reported to `sink`. Returns the re-enumerated device.
std::expected<UsbDeviceInfo, AoaActivationError> activate_aoa(UsbBackend& backend, const UsbDeviceId& device,
                                                              const AccessoryIdentity& identity,
                                                              const UsbEventSink& sink,
                                                              std::chrono::milliseconds reenumeration_timeout,
                                                              const Pacing& pacing = {});

}  // namespace vokta_pal
