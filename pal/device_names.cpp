#include "pal/device_names.hpp"

#include "common/text.hpp"

namespace vokta_pal {

DeviceNameTable windows_device_names(const vokta::platform::UsbDeviceProperties& properties) {
    DeviceNameTable table;
    for (auto& device : properties.device_names()) {
        const std::string_view trimmed = vokta::common::trim(device.name);
        if (trimmed.empty() || device.name == "USB Composite Device") continue;
        table[{device.vid, device.pid}].push_back({std::move(device.name), std::move(device.serial)});
    }
    return table;
}

std::optional<std::string> lookup_windows_name(const DeviceNameTable& table, std::uint16_t vid, std::uint16_t pid,
                                               const std::optional<std::string>& serial) {
    const auto found = table.find({vid, pid});
    if (found == table.end() || found->second.empty()) return std::nullopt;
    const std::vector<DeviceNameEntry>& entries = found->second;
    if (serial) {
        for (const DeviceNameEntry& entry : entries) {
            if (entry.serial && *entry.serial == *serial) return entry.name;
        }
    }
    return entries.front().name;
}

}  // namespace vokta_pal
