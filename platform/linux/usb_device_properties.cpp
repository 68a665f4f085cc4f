#include "platform/usb_device_properties.hpp"

#include <string_view>
#include <system_error>
#include <utility>

#include "platform/linux/sysfs_attribute.hpp"

namespace vokta::platform {
namespace {

namespace fs = std::filesystem;
using linux_backend::read_sysfs_attribute;
using linux_backend::read_sysfs_hex16;

// Device entries are "usb1" (root hubs) or "1-2.1"; interface entries carry a ':'.
bool is_device_entry(std::string_view name) {
    return name.find(':') == std::string_view::npos &&
           (name.starts_with("usb") || name.find('-') != std::string_view::npos);
}

std::string interface_entry_name(const UsbInterfaceLocation& location) {
    std::string name = std::to_string(location.bus) + "-";
    if (location.ports.empty()) {
        name += "0";
    } else {
        for (std::size_t i = 0; i < location.ports.size(); ++i) {
            if (i > 0) name += '.';
            name += std::to_string(location.ports[i]);
        }
    }
    name += ":" + std::to_string(location.configuration) + "." + std::to_string(location.interface_number);
    return name;
}

class SysfsUsbDeviceProperties final : public UsbDeviceProperties {
public:
    SysfsUsbDeviceProperties(fs::path folder, fs::path nodes_folder)
        : folder_(std::move(folder)), nodes_folder_(std::move(nodes_folder)) {}

    std::vector<UsbDeviceName> device_names() const override {
        std::vector<UsbDeviceName> out;
        std::error_code error;
        fs::directory_iterator entries(folder_, error);
        if (error) return out;
        for (const fs::directory_entry& entry : entries) {
            const std::string name = entry.path().filename().string();
            if (!is_device_entry(name)) continue;
            const auto vid = read_sysfs_hex16(entry.path() / "idVendor");
            const auto pid = read_sysfs_hex16(entry.path() / "idProduct");
            auto product = read_sysfs_attribute(entry.path() / "product");
            if (!vid || !pid || !product) continue;
            out.push_back({*vid, *pid, read_sysfs_attribute(entry.path() / "serial"), std::move(*product)});
        }
        return out;
    }

    std::optional<std::string> interface_driver(const UsbInterfaceLocation& location) const override {
        std::error_code error;
        const fs::path link = fs::read_symlink(folder_ / interface_entry_name(location) / "driver", error);
        if (error || link.filename().empty()) return std::nullopt;
        return link.filename().string();
    }

    // libusb lists devices from sysfs and opens them through their nodes.
    std::vector<UsbFolderProblem> folder_problems() const override {
        std::vector<UsbFolderProblem> out;
        for (const fs::path& folder : {folder_, nodes_folder_}) {
            std::error_code error;
            const fs::directory_iterator entries(folder, error);
            if (error) out.push_back({folder, error.message()});
        }
        return out;
    }

private:
    fs::path folder_;
    fs::path nodes_folder_;
};

}  // namespace

std::shared_ptr<const UsbDeviceProperties> sysfs_usb_device_properties(fs::path devices_folder, fs::path nodes_folder) {
    return std::make_shared<SysfsUsbDeviceProperties>(std::move(devices_folder), std::move(nodes_folder));
}

std::shared_ptr<const UsbDeviceProperties> system_usb_device_properties() {
    return sysfs_usb_device_properties("/sys/bus/usb/devices", "/dev/bus/usb");
}

}  // namespace vokta::platform
