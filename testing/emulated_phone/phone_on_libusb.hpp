#pragma once
// The emulated phone as the real libusb in this process sees it: waiting until a uevent has put
// it on libusb's list, and bringing it into accessory mode through pal's activation.
#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "pal/usb_backend.hpp"
#include "pal/usb_device.hpp"
#include "testing/emulated_phone/emulated_phone.hpp"

namespace vokta::testing::emulated_phone {

std::optional<vokta_pal::UsbDeviceInfo> wait_listed(vokta_pal::UsbBackend& backend, const std::string& platform_id,
                                                    std::chrono::milliseconds timeout);

// The accessory device after re-enumeration, or what went wrong.
std::expected<vokta_pal::UsbDeviceInfo, std::string> activate_accessory(vokta_pal::UsbBackend& backend,
                                                                        const EmulatedPhone& phone,
                                                                        std::chrono::milliseconds timeout);

}  // namespace vokta::testing::emulated_phone
