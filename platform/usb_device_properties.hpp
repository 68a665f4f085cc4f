#pragma once
// What the operating system knows about USB devices beyond their descriptors: the names it
// shows for them and the driver bound to each interface. On Linux both come from sysfs.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vokta::platform {

struct UsbDeviceName {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::optional<std::string> serial;
    std::string name;
};

// Where one interface sits: bus number, port chain (empty for a root hub), configuration value
// and interface number.
struct UsbInterfaceLocation {
    std::uint8_t bus = 0;
    std::vector<std::uint8_t> ports;
    std::uint8_t configuration = 1;
    std::uint8_t interface_number = 0;
};

class UsbDeviceProperties {
public:
    virtual ~UsbDeviceProperties() = default;

    // Every present device that has a name; an unreadable device is left out.
    virtual std::vector<UsbDeviceName> device_names() const = 0;

    // The name of the driver bound to the interface; none when no driver is bound or the
    // interface is unknown.
    virtual std::optional<std::string> interface_driver(
        const UsbInterfaceLocation& location) const = 0;
};

// The properties of this machine's buses.
std::shared_ptr<const UsbDeviceProperties> system_usb_device_properties();

// The same reader over a sysfs-shaped folder (one entry per device and interface, as
// /sys/bus/usb/devices holds them).
std::shared_ptr<const UsbDeviceProperties> sysfs_usb_device_properties(
    std::filesystem::path devices_folder);

}  // namespace vokta::platform
