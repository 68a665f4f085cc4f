#include "platform/serial_port_list.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/linux/sysfs_attribute.hpp"
#include "platform/serial_port.hpp"

namespace vokta::platform {
namespace {

namespace fs = std::filesystem;
using linux_backend::read_sysfs_attribute;
using linux_backend::read_sysfs_hex16;

std::string subsystem_of(const fs::path& folder) {
    std::error_code error;
    const fs::path target = fs::read_symlink(folder / "subsystem", error);
    return error ? std::string() : target.filename().string();
}

// The kind of a port, from the device folders from its own up to `top`: the nearest USB device
// (the one folder with vendor and product ids) makes it a USB port, else a PCI device one on PCI.
SerialPortListing describe_port(std::string name, const fs::path& device, const fs::path& top) {
    for (fs::path folder = device; folder != top && folder != folder.parent_path(); folder = folder.parent_path()) {
        const auto vid = read_sysfs_hex16(folder / "idVendor");
        const auto pid = read_sysfs_hex16(folder / "idProduct");
        if (vid && pid) {
            return {std::move(name), SerialPortKind::Usb,
                    UsbPortDetails{*vid, *pid, read_sysfs_attribute(folder / "serial"),
                                   read_sysfs_attribute(folder / "manufacturer"),
                                   read_sysfs_attribute(folder / "product")}};
        }
        if (subsystem_of(folder) == "pci") return {std::move(name), SerialPortKind::Pci, std::nullopt};
    }
    return {std::move(name), SerialPortKind::Unknown, std::nullopt};
}

// sysfs writes the '/' of a node name below /dev as '!'.
std::string device_node_name(std::string entry) {
    std::ranges::replace(entry, '!', '/');
    return "/dev/" + entry;
}

}  // namespace

std::string_view serial_port_kind_name(SerialPortKind kind) {
    switch (kind) {
        case SerialPortKind::Usb: return "usb";
        case SerialPortKind::Pci: return "pci";
        case SerialPortKind::Bluetooth: return "bluetooth";
        case SerialPortKind::Unknown: break;
    }
    return "unknown";
}

// Read from sysfs directly, as the USB device names are: libudev reads the same files but only
// under the real /sys, while tests point this at a folder of their own.
Result<std::vector<SerialPortListing>> list_serial_ports_in(const fs::path& sysfs_root) {
    std::error_code error;
    fs::directory_iterator entry(sysfs_root / "class" / "tty", error);
    if (error) return std::unexpected(os_error(error.value()));
    std::error_code ignored;
    const fs::path top = fs::weakly_canonical(sysfs_root, ignored);

    std::vector<SerialPortListing> ports;
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const fs::path terminal = entry->path();
        std::string name = terminal.filename().string();
        // The serial core keeps a placeholder for each legacy UART it was told of; type 0 marks
        // one with no hardware behind it.
        if (read_sysfs_attribute(terminal / "type") == "0") continue;
        std::error_code no_device;
        const fs::path device = fs::canonical(terminal / "device", no_device);
        if (!no_device) {
            ports.push_back(describe_port(device_node_name(std::move(name)), device, top));
        } else if (name.starts_with("rfcomm")) {
            // Bluetooth serial links are made by the rfcomm layer without a device of their own.
            ports.push_back({device_node_name(std::move(name)), SerialPortKind::Bluetooth, std::nullopt});
        }
        // Any other terminal without a device is a console or a pseudo-terminal, not a port.
    }
    std::ranges::sort(ports, {}, &SerialPortListing::name);
    return ports;
}

Result<std::vector<SerialPortListing>> list_serial_ports() { return list_serial_ports_in("/sys"); }

std::optional<std::string> listed_serial_port(std::string_view name, const std::vector<SerialPortListing>& ports,
                                              std::span<const std::string_view> link_folders) {
    const auto listed = [&](const std::string& path) -> std::optional<std::string> {
        const auto found = std::ranges::find_if(ports, [&](const SerialPortListing& listing) {
            return listing.name == name || listing.name == path;
        });
        return found == ports.end() ? std::nullopt : std::optional(found->name);
    };
    const std::string path = serial_port_path(name);
    if (auto direct = listed(path)) return direct;
    const fs::path given(path);
    const fs::path folder = given.parent_path();
    const std::string entry = given.filename().string();
    if (entry.empty() || entry == "." || entry == ".." ||
        std::ranges::none_of(link_folders, [&](std::string_view known) { return folder == fs::path(known); })) {
        return std::nullopt;
    }
    std::error_code error;
    const fs::path target = fs::read_symlink(given, error);
    if (error) return std::nullopt;
    const std::string device = (target.is_absolute() ? target : folder / target).lexically_normal().string();
    const auto found = std::ranges::find(ports, device, &SerialPortListing::name);
    return found == ports.end() ? std::nullopt : std::optional(found->name);
}

}  // namespace vokta::platform
