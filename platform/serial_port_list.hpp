#pragma once
// The serial ports of this machine: every port with a device behind it, of any kind, by the
// name it is opened with, and for a port on USB the identity of the USB device. On Linux the
// list comes from sysfs.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace vokta::platform {

enum class SerialPortKind : std::uint8_t { Usb, Pci, Bluetooth, Unknown };

// "usb", "pci", "bluetooth" or "unknown".
std::string_view serial_port_kind_name(SerialPortKind kind);

struct UsbPortDetails {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::optional<std::string> serial_number;
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;  // the device's own description of itself

    friend bool operator==(const UsbPortDetails&, const UsbPortDetails&) = default;
};

struct SerialPortListing {
    std::string name;  // for open_serial_port, e.g. /dev/ttyUSB0
    SerialPortKind kind = SerialPortKind::Unknown;
    std::optional<UsbPortDetails> usb;  // present exactly for kind Usb

    friend bool operator==(const SerialPortListing&, const SerialPortListing&) = default;
};

// The ports, sorted by name. Fails only when the system's list of terminals cannot be read.
Result<std::vector<SerialPortListing>> list_serial_ports();

// The same over a sysfs-shaped folder (class/tty and the device folders its entries lead to).
Result<std::vector<SerialPortListing>> list_serial_ports_in(const std::filesystem::path& sysfs_root);

// The folders of stable names for serial ports, whose entries are links to the devices.
inline constexpr std::array<std::string_view, 2> stable_serial_name_folders{"/dev/serial/by-id", "/dev/serial/by-path"};

// The listed port a name stands for: the listing whose name (or device path) it is, or, for an
// entry directly inside one of `link_folders`, the listing its link names. The link is read once
// and must name a listed device itself (no further links are followed); the caller then opens
// the listed device, never the link. None for anything else.
std::optional<std::string> listed_serial_port(
    std::string_view name, const std::vector<SerialPortListing>& ports,
    std::span<const std::string_view> link_folders = stable_serial_name_folders);

}  // namespace vokta::platform
