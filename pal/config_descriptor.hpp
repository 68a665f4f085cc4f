#pragma once
// The interfaces of a device's active configuration as the device list reports them, read from
// the configuration as libusb parsed it out of the device's descriptor bytes.
#include <cstdint>
#include <vector>

#include "pal/usb_device.hpp"

struct libusb_config_descriptor;

namespace vokta_pal {

// One entry per alternate setting of each interface, in the order of the descriptor, with its
// endpoints; the counts are the parsed ones, which libusb keeps to the arrays it filled.
std::vector<UsbInterfaceInfo> interfaces_of_configuration(const libusb_config_descriptor& config, std::uint16_t vid,
                                                          std::uint16_t pid);

}  // namespace vokta_pal
