#pragma once
// The names the operating system shows for USB devices, used as the product name of a device
// whose own strings cannot be read. Built afresh for every enumeration.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/usb_device_properties.hpp"

namespace vokta_pal {

struct DeviceNameEntry {
    std::string name;
    std::optional<std::string> serial;
};

using DeviceNameTable = std::map<std::pair<std::uint16_t, std::uint16_t>, std::vector<DeviceNameEntry>>;

// Names that are blank after trimming, or the generic "USB Composite Device", are left out.
DeviceNameTable windows_device_names(const vokta::platform::UsbDeviceProperties& properties);

// With a serial: the first entry with that serial, else the first entry of (vid, pid).
std::optional<std::string> lookup_windows_name(const DeviceNameTable& table, std::uint16_t vid, std::uint16_t pid,
                                               const std::optional<std::string>& serial);

}  // namespace vokta_pal
