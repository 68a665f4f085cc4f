#include "testing/emulated_phone/phone_on_libusb.hpp"

#include <algorithm>

#include "pal/accessory.hpp"
#include "testing/eventually.hpp"

namespace vokta::testing::emulated_phone {

std::optional<vokta_pal::UsbDeviceInfo> wait_listed(vokta_pal::UsbBackend& backend, const std::string& platform_id,
                                                    std::chrono::milliseconds timeout) {
    // libusb learns of the arrival from a uevent, a moment after it happens.
    std::optional<vokta_pal::UsbDeviceInfo> found;
    eventually(
        [&] {
            if (auto devices = backend.enumerate()) {
                const auto listed = std::ranges::find(*devices, platform_id, &vokta_pal::UsbDeviceInfo::platform_id);
                if (listed != devices->end()) found = *listed;
            }
            return found.has_value();
        },
        timeout, std::chrono::milliseconds(10));
    return found;
}

std::expected<vokta_pal::UsbDeviceInfo, std::string> activate_accessory(vokta_pal::UsbBackend& backend,
                                                                        const EmulatedPhone& phone,
                                                                        std::chrono::milliseconds timeout) {
    const auto device = wait_listed(backend, phone.platform_id(), timeout);
    if (!device) return std::unexpected("the emulated phone was never listed");
    auto accessory = vokta_pal::activate_aoa(
        backend, device->id, vokta_pal::default_accessory_identity(), [](vokta_pal::UsbEvent) {}, timeout);
    if (!accessory) return std::unexpected(vokta_pal::display_text(accessory.error()));
    return *accessory;
}

}  // namespace vokta::testing::emulated_phone
