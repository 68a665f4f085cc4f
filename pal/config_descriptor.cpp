#include "pal/config_descriptor.hpp"

#include <libusb.h>

#include <span>

#include "pal/device_identity.hpp"

namespace vokta_pal {
namespace {

UsbEndpointInfo endpoint_of(const libusb_endpoint_descriptor& endpoint) {
    return {endpoint.bEndpointAddress,
            (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) != 0 ? EndpointDirection::In
                                                                        : EndpointDirection::Out,
            static_cast<TransferType>(endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK), endpoint.wMaxPacketSize};
}

// A parsed array with its count; none when libusb left the array out.
template <typename T, typename Count>
std::span<const T> parsed(const T* items, Count count) {
    return items != nullptr && count > 0 ? std::span<const T>(items, static_cast<std::size_t>(count))
                                         : std::span<const T>();
}

}  // namespace

std::vector<UsbInterfaceInfo> interfaces_of_configuration(const libusb_config_descriptor& config, std::uint16_t vid,
                                                          std::uint16_t pid) {
    std::vector<UsbInterfaceInfo> out;
    for (const libusb_interface& interface : parsed(config.interface, config.bNumInterfaces)) {
        for (const libusb_interface_descriptor& setting : parsed(interface.altsetting, interface.num_altsetting)) {
            UsbInterfaceInfo entry;
            entry.interface_number = setting.bInterfaceNumber;
            entry.alt_setting = setting.bAlternateSetting;
            entry.interface_class = setting.bInterfaceClass;
            entry.subclass = setting.bInterfaceSubClass;
            entry.protocol = setting.bInterfaceProtocol;
            entry.hardware_id = interface_hardware_id(vid, pid, setting.bInterfaceNumber);
            for (const libusb_endpoint_descriptor& endpoint : parsed(setting.endpoint, setting.bNumEndpoints)) {
                entry.endpoints.push_back(endpoint_of(endpoint));
            }
            out.push_back(std::move(entry));
        }
    }
    return out;
}

}  // namespace vokta_pal
