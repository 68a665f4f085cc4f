#include "testing/emulated_phone/phone_on_libusb.hpp"

#include <thread>

#include "pal/accessory.hpp"

namespace vokta::testing::emulated_phone {

std::optional<vokta_pal::UsbDeviceInfo> wait_listed(vokta_pal::UsbBackend& backend, const std::string& platform_id,
                                                    std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto devices = backend.enumerate()) {
            for (auto& device : *devices) {
                if (device.platform_id == platform_id) return device;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        // libusb learns of the arrival from a uevent, a moment after it happens.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::expected<vokta_pal::UsbDeviceInfo, std::string> activate_accessory(vokta_pal::UsbBackend& backend,
                                                                        const EmulatedPhone& phone,
                                                                        std::chrono::milliseconds timeout) {
    const auto device = wait_listed(backend, phone.platform_id(), timeout);
    if (!device) return std::unexpected("the emulated phone was never listed");
    auto accessory = vokta_pal::activate_aoa(backend, device->id, vokta_pal::default_accessory_identity(),
                                             [](vokta_pal::UsbEvent) {}, timeout);
    if (!accessory) return std::unexpected(vokta_pal::display_text(accessory.error()));
    return *accessory;
}

}  // namespace vokta::testing::emulated_phone
