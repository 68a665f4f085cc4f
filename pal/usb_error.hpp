#pragma once
// The errors of the USB layer and the texts under which they reach logs, command results and
// the operation trace.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "common/json/record.hpp"

namespace vokta_pal {

enum class UsbErrorKind : std::uint8_t {
    Io,
    Pipe,
    Timeout,
    Stall,
    Overflow,
    NoDevice,
    NotFound,
    NotSupported,
    InvalidParam,
    Other,
};

struct UsbError {
    UsbErrorKind kind = UsbErrorKind::Other;
    std::string message;
    std::optional<std::int64_t> native_code;

    friend bool operator==(const UsbError&, const UsbError&) = default;
};

// Io, Pipe, Timeout, ... as in display texts.
std::string_view kind_display_name(UsbErrorKind kind) noexcept;

// "usb error [Timeout]: Timeout (native_code=Some(-7))".
std::string display_text(const UsbError& error);

// A failed libusb call: message the libusb error name, native code the libusb code; codes the
// table does not know become "Other" with the native code -99.
UsbError usb_error_from_libusb(int code);

// The libusb error name of a code ("Io", "Access", ...); "Other" for unknown codes.
std::string_view libusb_error_name(int code) noexcept;

enum class UsbOpenErrorKind : std::uint8_t { PermissionDenied, DeviceBusy, WinUsbNotBound, DeviceGone };

struct UsbOpenError {
    UsbOpenErrorKind kind = UsbOpenErrorKind::DeviceGone;
    std::string device;  // the platform id that was asked for
    std::string message;
    std::optional<std::int64_t> native_code;

    friend bool operator==(const UsbOpenError&, const UsbOpenError&) = default;
};

std::string_view kind_display_name(UsbOpenErrorKind kind) noexcept;

// The codes under which callers report an open failure: "permission_denied", "device_busy",
// "winusb_not_bound", "device_gone".
std::string_view open_error_code(UsbOpenErrorKind kind) noexcept;

// "open failed [WinUsbNotBound] on bus-001/addr-004/port-2: NotSupported (native_code=Some(-12))".
std::string display_text(const UsbOpenError& error);

// A failed libusb open of the device at `device`, by the open-error table.
UsbOpenError open_error_from_libusb(int code, std::string device);

namespace aoa_error {
struct AlreadyAccessory {
    std::string device;
    std::uint16_t pid = 0;
    friend bool operator==(const AlreadyAccessory&, const AlreadyAccessory&) = default;
};
struct NotAdvertised {
    std::string device;
    friend bool operator==(const NotAdvertised&, const NotAdvertised&) = default;
};
struct OpenFailed {
    UsbOpenError error;
    friend bool operator==(const OpenFailed&, const OpenFailed&) = default;
};
struct StepFailed {
    std::string step;
    UsbError error;
    friend bool operator==(const StepFailed&, const StepFailed&) = default;
};
struct NotReenumerated {
    std::uint64_t waited_ms = 0;
    friend bool operator==(const NotReenumerated&, const NotReenumerated&) = default;
};
}  // namespace aoa_error

struct AoaActivationError {
    std::variant<aoa_error::AlreadyAccessory, aoa_error::NotAdvertised, aoa_error::OpenFailed, aoa_error::StepFailed,
                 aoa_error::NotReenumerated>
        cause;

    friend bool operator==(const AoaActivationError&, const AoaActivationError&) = default;
};

std::string display_text(const AoaActivationError& error);

}  // namespace vokta_pal

template <>
struct vokta::json::Enum<vokta_pal::UsbErrorKind> {
    using K = vokta_pal::UsbErrorKind;
    static constexpr std::pair<K, std::string_view> variants[] = {{K::Io, "io"},
                                                                  {K::Pipe, "pipe"},
                                                                  {K::Timeout, "timeout"},
                                                                  {K::Stall, "stall"},
                                                                  {K::Overflow, "overflow"},
                                                                  {K::NoDevice, "no_device"},
                                                                  {K::NotFound, "not_found"},
                                                                  {K::NotSupported, "not_supported"},
                                                                  {K::InvalidParam, "invalid_param"},
                                                                  {K::Other, "other"}};
};

template <>
struct vokta::json::Record<vokta_pal::UsbError> {
    using T = vokta_pal::UsbError;
    static constexpr std::string_view name = "UsbError";
    static constexpr auto fields = std::tuple{field("kind", &T::kind), field("message", &T::message),
                                              field("native_code", &T::native_code)};
};
