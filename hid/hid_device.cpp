#include "hid/hid_device.hpp"

namespace vokta::hid {

std::optional<HidDeviceKind> kind_for_hid_id(std::uint8_t id) noexcept {
    for (const HidDeviceKind kind : kHidDeviceKinds) {
        if (hid_id(kind) == id) return kind;
    }
    return std::nullopt;
}

std::span<const std::uint8_t> report_descriptor(HidDeviceKind kind) noexcept {
    switch (kind) {
        case HidDeviceKind::Keyboard: return kKeyboardReportDescriptor;
        case HidDeviceKind::Mouse: return kMouseReportDescriptor;
        case HidDeviceKind::Touch: return kTouchReportDescriptor;
    }
    return {};
}

std::size_t report_size(HidDeviceKind kind) noexcept {
    switch (kind) {
        case HidDeviceKind::Keyboard: return 8;
        case HidDeviceKind::Mouse: return 5;
        case HidDeviceKind::Touch: return 11;
    }
    return 0;
}

}  // namespace vokta::hid
