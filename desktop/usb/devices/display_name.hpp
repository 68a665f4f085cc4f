#pragma once
// The name under which the web app shows a USB device: its product text, prefixed by the
// maker's name when the product does not already say it, with fallbacks for silent devices.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pal/usb_device.hpp"

namespace vokta::devices {

// The maker's name of a vendor id, for the vendors phones and their PCs commonly come from.
std::optional<std::string_view> vendor_name(std::uint16_t vid) noexcept;

std::string device_display_name(const vokta_pal::UsbDeviceInfo& device);

}  // namespace vokta::devices
