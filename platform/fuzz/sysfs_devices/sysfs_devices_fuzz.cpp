// Builds a sysfs-shaped tree from arbitrary bytes (USB device entries with the ids and strings a
// device reports, and terminals below USB, PCI or no device) and reads it as the USB names and
// the serial-port listing do. Each reading must equal what the files hold: an id only from a
// whole hexadecimal text of at most 16 bits, a string as written less its line end, ports
// sorted, a placeholder UART left out, and nothing listed that was not made.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "platform/private_folder.hpp"
#include "platform/serial_port_list.hpp"
#include "platform/usb_device_properties.hpp"

namespace {

namespace fs = std::filesystem;
using vokta::platform::SerialPortKind;
using vokta::platform::SerialPortListing;
using vokta::platform::UsbDeviceName;
using vokta::platform::UsbPortDetails;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "sysfs devices fuzz: %s\n", what);
        std::abort();
    }
}

// The private folder the trees are built in, removed when the fuzzer exits.
struct Scratch {
    Scratch() {
        auto made = vokta::platform::make_private_temp_folder("vokta-sysfs-fuzz-");
        require(made.has_value(), "no private scratch folder");
        path = *made;
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    fs::path path;
};

const fs::path& fresh_root() {
    static const Scratch scratch;
    static const fs::path root = scratch.path / "tree";
    std::error_code error;
    fs::remove_all(root, error);
    require(!error, "the last tree is not removed");
    fs::create_directories(root);
    return root;
}

void put(const fs::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An attribute file as sysfs shows it: the value less its line end.
std::string shown(std::string value) {
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    return value;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An id as the kernel writes idVendor: hexadecimal digits alone, no sign or prefix.
std::optional<std::uint16_t> hex16(const std::string& file_bytes) {
    const std::string text = shown(file_bytes);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        const int digit = hex_digit(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
        if (value > 0xFFFF) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// A name a folder entry can have; the tree takes each name once.
std::optional<std::string> entry_name(FuzzedDataProvider& input, std::set<std::string>& taken) {
    std::string name = input.ConsumeRandomLengthString(16);
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != std::string::npos ||
        !taken.insert(name).second) {
        return std::nullopt;
    }
    return name;
}

std::optional<std::string> maybe_text(FuzzedDataProvider& input) {
    if (!input.ConsumeBool()) return std::nullopt;
    return input.ConsumeRandomLengthString(64);
}

struct Ids {
    std::string vendor;
    std::string product;
};

// One device's ids and strings, written into `folder`; what a reader must make of them.
struct DeviceFiles {
    Ids ids;
    std::optional<std::string> serial, manufacturer, product;

    static DeviceFiles take(FuzzedDataProvider& input) {
        DeviceFiles files;
        files.ids = {input.ConsumeRandomLengthString(8), input.ConsumeRandomLengthString(8)};
        files.serial = maybe_text(input);
        files.manufacturer = maybe_text(input);
        files.product = maybe_text(input);
        return files;
    }

    void write(const fs::path& folder) const {
        fs::create_directories(folder);
        put(folder / "idVendor", ids.vendor);
        put(folder / "idProduct", ids.product);
        if (serial) put(folder / "serial", *serial);
        if (manufacturer) put(folder / "manufacturer", *manufacturer);
        if (product) put(folder / "product", *product);
    }

    [[nodiscard]] std::optional<UsbPortDetails> port_details() const {
        const auto vid = hex16(ids.vendor);
        const auto pid = hex16(ids.product);
        if (!vid || !pid) return std::nullopt;
        const auto text = [](const std::optional<std::string>& file) {
            return file ? std::optional(shown(*file)) : std::nullopt;
        };
        return UsbPortDetails{*vid, *pid, text(serial), text(manufacturer), text(product)};
    }
};

// Device entries are "usb1" or "1-2.1"; interface entries carry a ':'.
bool is_device_entry(std::string_view name) {
    return name.find(':') == std::string_view::npos &&
           (name.starts_with("usb") || name.find('-') != std::string_view::npos);
}

auto name_key(const UsbDeviceName& device) { return std::tie(device.vid, device.pid, device.serial, device.name); }

void check_usb_names(FuzzedDataProvider& input, const fs::path& root) {
    const fs::path devices = root / "usb";
    fs::create_directories(devices);
    std::set<std::string> taken;
    std::vector<UsbDeviceName> expected;
    for (int count = input.ConsumeIntegralInRange(0, 4); count > 0; --count) {
        const auto name = entry_name(input, taken);
        const DeviceFiles files = DeviceFiles::take(input);
        if (!name) continue;
        files.write(devices / *name);
        const auto details = files.port_details();
        if (is_device_entry(*name) && details && details->product) {
            expected.push_back({details->vid, details->pid, details->serial_number, *details->product});
        }
    }
    auto names = vokta::platform::sysfs_usb_device_properties(devices, root / "nodes")->device_names();
    const auto by_key = [](const UsbDeviceName& a, const UsbDeviceName& b) { return name_key(a) < name_key(b); };
    std::ranges::sort(names, by_key);
    std::ranges::sort(expected, by_key);
    const auto same = [](const UsbDeviceName& a, const UsbDeviceName& b) { return name_key(a) == name_key(b); };
    require(std::ranges::equal(names, expected, same), "the USB names differ from what the device entries hold");
}

void link(const fs::path& at, const fs::path& target) {
    fs::create_directory_symlink(fs::relative(target, at.parent_path()), at);
}

enum class Shape : std::uint8_t { Usb, Pci, NoDevice, BareDevice, kMaxValue = BareDevice };

void check_serial_ports(FuzzedDataProvider& input, const fs::path& root) {
    const fs::path sys = root / "sys";
    const fs::path terminals = sys / "class" / "tty";
    fs::create_directories(terminals);
    fs::create_directories(sys / "bus" / "pci");
    std::set<std::string> taken;
    std::vector<SerialPortListing> expected;
    int made = 0;
    for (int count = input.ConsumeIntegralInRange(0, 4); count > 0; --count) {
        const auto name = entry_name(input, taken);
        const auto shape = input.ConsumeEnum<Shape>();
        const auto type = maybe_text(input);
        const DeviceFiles files = DeviceFiles::take(input);
        if (!name) continue;
        const std::string serial_name = "port" + std::to_string(made++);
        std::optional<fs::path> device;
        SerialPortListing listing{"/dev/" + *name, SerialPortKind::Unknown, std::nullopt};
        std::ranges::replace(listing.name, '!', '/');
        if (shape == Shape::Usb) {
            const fs::path adapter = sys / "devices" / ("usb-" + serial_name);
            files.write(adapter);
            device = adapter / "interface";
            if (auto details = files.port_details()) listing = {listing.name, SerialPortKind::Usb, std::move(details)};
        } else if (shape == Shape::Pci) {
            device = sys / "devices" / ("pci-" + serial_name);
            fs::create_directories(*device);
            link(*device / "subsystem", sys / "bus" / "pci");
            listing.kind = SerialPortKind::Pci;
        } else if (shape == Shape::BareDevice) {
            device = sys / "devices" / ("bare-" + serial_name);
        }
        const fs::path terminal = device ? *device / "tty" / serial_name : sys / "devices" / "virtual" / serial_name;
        fs::create_directories(terminal);
        if (device) link(terminal / "device", *device);
        if (type) put(terminal / "type", *type);
        link(terminals / *name, terminal);
        if (type && shown(*type) == "0") continue;
        if (!device) {
            if (!name->starts_with("rfcomm")) continue;
            listing.kind = SerialPortKind::Bluetooth;
        }
        expected.push_back(std::move(listing));
    }
    std::ranges::sort(expected, {}, &SerialPortListing::name);
    const auto ports = vokta::platform::list_serial_ports_in(sys);
    require(ports.has_value(), "a readable terminal list fails");
    require(*ports == expected, "the serial ports differ from what the tree holds");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const fs::path& root = fresh_root();
    if (input.ConsumeBool()) {
        check_usb_names(input, root);
    } else {
        check_serial_ports(input, root);
    }
    return 0;
}
