#include "pal/usb_error.hpp"

#include <array>
#include <type_traits>

#include <fmt/format.h>

namespace vokta_pal {
namespace {

struct LibusbCode {
    int code;
    std::string_view name;
    UsbErrorKind kind;
};

constexpr std::array<LibusbCode, 12> kLibusbCodes = {{
    {-1, "Io", UsbErrorKind::Io},
    {-2, "InvalidParam", UsbErrorKind::InvalidParam},
    {-3, "Access", UsbErrorKind::Other},
    {-4, "NoDevice", UsbErrorKind::NoDevice},
    {-5, "NotFound", UsbErrorKind::NotFound},
    {-6, "Busy", UsbErrorKind::Other},
    {-7, "Timeout", UsbErrorKind::Timeout},
    {-8, "Overflow", UsbErrorKind::Overflow},
    {-9, "Pipe", UsbErrorKind::Pipe},
    {-10, "Interrupted", UsbErrorKind::Other},
    {-11, "NoMem", UsbErrorKind::Other},
    {-12, "NotSupported", UsbErrorKind::NotSupported},
}};

constexpr int kUnknownNativeCode = -99;

const LibusbCode* find_code(int code) noexcept {
    for (const LibusbCode& entry : kLibusbCodes) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

std::string native_code_text(const std::optional<std::int64_t>& code) {
    return code ? fmt::format("Some({})", *code) : std::string("None");
}

}  // namespace

std::string_view kind_display_name(UsbErrorKind kind) noexcept {
    constexpr std::array<std::string_view, 10> names = {
        "Io", "Pipe", "Timeout", "Stall", "Overflow", "NoDevice", "NotFound", "NotSupported", "InvalidParam", "Other"};
    const auto index = static_cast<std::size_t>(kind);
    return index < names.size() ? names[index] : "Other";
}

std::string display_text(const UsbError& error) {
    return fmt::format("usb error [{}]: {} (native_code={})", kind_display_name(error.kind), error.message,
                       native_code_text(error.native_code));
}

std::string_view libusb_error_name(int code) noexcept {
    const LibusbCode* entry = find_code(code);
    return entry != nullptr ? entry->name : "Other";
}

UsbError usb_error_from_libusb(int code) {
    if (const LibusbCode* entry = find_code(code)) {
        return {entry->kind, std::string(entry->name), code};
    }
    return {UsbErrorKind::Other, "Other", kUnknownNativeCode};
}

std::string_view kind_display_name(UsbOpenErrorKind kind) noexcept {
    switch (kind) {
        case UsbOpenErrorKind::PermissionDenied: return "PermissionDenied";
        case UsbOpenErrorKind::DeviceBusy: return "DeviceBusy";
        case UsbOpenErrorKind::WinUsbNotBound: return "WinUsbNotBound";
        case UsbOpenErrorKind::DeviceGone: return "DeviceGone";
    }
    return "DeviceGone";
}

std::string_view open_error_code(UsbOpenErrorKind kind) noexcept {
    switch (kind) {
        case UsbOpenErrorKind::PermissionDenied: return "permission_denied";
        case UsbOpenErrorKind::DeviceBusy: return "device_busy";
        case UsbOpenErrorKind::WinUsbNotBound: return "winusb_not_bound";
        case UsbOpenErrorKind::DeviceGone: return "device_gone";
    }
    return "device_gone";
}

std::string display_text(const UsbOpenError& error) {
    return fmt::format("open failed [{}] on {}: {} (native_code={})", kind_display_name(error.kind), error.device,
                       error.message, native_code_text(error.native_code));
}

UsbOpenError open_error_from_libusb(int code, std::string device) {
    const UsbError usb = usb_error_from_libusb(code);
    UsbOpenErrorKind kind = UsbOpenErrorKind::DeviceGone;
    switch (code) {
        case -3: kind = UsbOpenErrorKind::PermissionDenied; break;
        case -6: kind = UsbOpenErrorKind::DeviceBusy; break;
        case -4:
        case -5:
        case -12: kind = UsbOpenErrorKind::WinUsbNotBound; break;
        default: break;
    }
    return {kind, std::move(device), usb.message, usb.native_code};
}

std::string display_text(const AoaActivationError& error) {
    return std::visit(
        [](const auto& cause) -> std::string {
            using C = std::decay_t<decltype(cause)>;
            if constexpr (std::is_same_v<C, aoa_error::AlreadyAccessory>) {
                return fmt::format("device {} is already in AOA mode (pid=0x{:04x})", cause.device, cause.pid);
            } else if constexpr (std::is_same_v<C, aoa_error::NotAdvertised>) {
                return fmt::format("device {} does not advertise AOA protocol", cause.device);
            } else if constexpr (std::is_same_v<C, aoa_error::OpenFailed>) {
                return "open failed during activation: " + display_text(cause.error);
            } else if constexpr (std::is_same_v<C, aoa_error::StepFailed>) {
                return fmt::format("usb error during activation step `{}`: {}", cause.step, display_text(cause.error));
            } else {
                return fmt::format("device did not re-enumerate as AOA within {} ms", cause.waited_ms);
            }
        },
        error.cause);
}

}  // namespace vokta_pal
