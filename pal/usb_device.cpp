#include "pal/usb_device.hpp"

namespace vokta_pal {

std::string_view capability_display_name(UsbCapability capability) noexcept {
    switch (capability) {
        case UsbCapability::AoaAccessory: return "AoaAccessory";
        case UsbCapability::AndroidCandidate: return "AndroidCandidate";
        case UsbCapability::Esp32Bridge: return "Esp32Bridge";
        case UsbCapability::Other: return "Other";
    }
    return "Other";
}

}  // namespace vokta_pal
