#pragma once
// What the operating system knows about USB devices beyond their descriptors: the names it
// shows for them, the driver bound to each interface, and the folders through which devices
// are listed and opened. On Linux names and drivers come from sysfs.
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

// A folder through which the system lists or opens USB devices that cannot be read.
struct UsbFolderProblem {
    std::filesystem::path folder;
    std::string reason;  // the system's text, e.g. "No such file or directory"

    friend bool operator==(const UsbFolderProblem&, const UsbFolderProblem&) = default;
};

class UsbDeviceProperties {
public:
    virtual ~UsbDeviceProperties() = default;

    // Every present device that has a name; an unreadable device is left out.
    virtual std::vector<UsbDeviceName> device_names() const = 0;

    // The name of the driver bound to the interface; none when no driver is bound or the
    // interface is unknown.
    virtual std::optional<std::string> interface_driver(const UsbInterfaceLocation& location) const = 0;

    // The folders behind device listing and opening that are missing or cannot be read: what
    // keeps a machine from showing any device. None where the system has no such folders.
    virtual std::vector<UsbFolderProblem> folder_problems() const { return {}; }
};

// The properties of this machine's buses.
std::shared_ptr<const UsbDeviceProperties> system_usb_device_properties();

// The same reader over a sysfs-shaped folder (one entry per device and interface, as
// /sys/bus/usb/devices holds them) and a folder of device nodes (as /dev/bus/usb).
std::shared_ptr<const UsbDeviceProperties> sysfs_usb_device_properties(std::filesystem::path devices_folder,
                                                                       std::filesystem::path nodes_folder);

}  // namespace vokta::platform
