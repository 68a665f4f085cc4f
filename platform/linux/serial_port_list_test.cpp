#include "platform/serial_port_list.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>

#include "platform/linux/scratch_folder.hpp"

namespace vokta::platform {

// A failed comparison shows the rows.
void PrintTo(const SerialPortListing& port, std::ostream* out) {
    *out << port.name << " " << serial_port_kind_name(port.kind);
    if (port.usb) {
        *out << " " << std::hex << port.usb->vid << ":" << port.usb->pid << std::dec
             << " serial=" << port.usb->serial_number.value_or("-")
             << " manufacturer=" << port.usb->manufacturer.value_or("-")
             << " product=" << port.usb->product.value_or("-");
    }
}

namespace {

namespace fs = std::filesystem;

// A sysfs-shaped tree: device folders under devices/ with their attributes and subsystem links,
// terminals below their devices, and class/tty entries leading to the terminals, all linked
// relatively as the kernel links them.
class SerialPortListTest : public ::testing::Test {
protected:
    using Attributes = std::initializer_list<std::pair<const char*, const char*>>;

    fs::path add_device(const std::string& path, const char* subsystem, Attributes attributes = {}) {
        const fs::path folder = root() / "devices" / path;
        fs::create_directories(folder);
        fs::create_directories(root() / "bus" / subsystem);
        link(folder / "subsystem", root() / "bus" / subsystem);
        for (const auto& [name, value] : attributes) std::ofstream(folder / name) << value << "\n";
        return folder;
    }

    // A terminal below `device`, or a virtual one without a device.
    void add_terminal(const std::string& name, const std::optional<fs::path>& device, const char* type = nullptr) {
        const fs::path folder = device ? *device / "tty" / name : root() / "devices" / "virtual" / "tty" / name;
        fs::create_directories(folder);
        if (device) link(folder / "device", *device);
        if (type != nullptr) std::ofstream(folder / "type") << type << "\n";
        fs::create_directories(root() / "class" / "tty");
        link(root() / "class" / "tty" / name, folder);
    }

    [[nodiscard]] const fs::path& root() const { return scratch_.path(); }

private:
    static void link(const fs::path& at, const fs::path& target) {
        fs::create_directory_symlink(fs::relative(target, at.parent_path()), at);
    }

    linux_backend::ScratchFolder scratch_;
};

TEST_F(SerialPortListTest, ListsPortsWithDevicesAndTheUsbIdentityOfUsbOnes) {
    add_device("pci0000:00/0000:00:14.0", "pci", {{"vendor", "0x8086"}});
    const std::string hub = "pci0000:00/0000:00:14.0/usb1";
    // A USB-serial adapter: the terminal sits below the adapter's port, below the interface.
    add_device(hub + "/1-2", "usb", {{"idVendor", "1a86"}, {"idProduct", "7523"}, {"product", "USB Serial"}});
    add_device(hub + "/1-2/1-2:1.0", "usb", {{"bInterfaceNumber", "00"}});
    add_terminal("ttyUSB0", add_device(hub + "/1-2/1-2:1.0/ttyUSB0", "usb-serial"));
    // A CDC-ACM device: the terminal sits right below the interface.
    add_device(hub + "/1-3", "usb",
               {{"idVendor", "303a"},
                {"idProduct", "1001"},
                {"manufacturer", "Espressif"},
                {"product", "USB JTAG/serial debug unit"},
                {"serial", "F4:12:FA:00:11:22"}});
    add_terminal("ttyACM0", add_device(hub + "/1-3/1-3:1.0", "usb", {{"bInterfaceNumber", "00"}}));
    // A UART on a PCI card, a legacy UART with hardware and one without.
    add_terminal("ttyS4", add_device("pci0000:00/0000:00:16.3", "pci"), "4");
    const fs::path legacy = add_device("platform/serial8250", "platform");
    add_terminal("ttyS1", legacy, "4");
    add_terminal("ttyS0", legacy, "0");
    // Consoles and the pseudo-terminal multiplexer have no device; a Bluetooth link has none either.
    add_terminal("tty0", std::nullopt);
    add_terminal("ptmx", std::nullopt);
    add_terminal("rfcomm0", std::nullopt);

    const auto ports = list_serial_ports_in(root());
    ASSERT_TRUE(ports) << ports.error().text;
    const std::vector<SerialPortListing> expected{
        {"/dev/rfcomm0", SerialPortKind::Bluetooth, std::nullopt},
        {"/dev/ttyACM0", SerialPortKind::Usb,
         UsbPortDetails{0x303A, 0x1001, "F4:12:FA:00:11:22", "Espressif", "USB JTAG/serial debug unit"}},
        {"/dev/ttyS1", SerialPortKind::Unknown, std::nullopt},
        {"/dev/ttyS4", SerialPortKind::Pci, std::nullopt},
        {"/dev/ttyUSB0", SerialPortKind::Usb, UsbPortDetails{0x1A86, 0x7523, std::nullopt, std::nullopt, "USB Serial"}},
    };
    EXPECT_EQ(*ports, expected);
}

TEST_F(SerialPortListTest, NoTerminalListFailsWithTheSystemsError) {
    const auto ports = list_serial_ports_in(root() / "missing");
    ASSERT_FALSE(ports);
    EXPECT_EQ(ports.error().code, ENOENT);
    EXPECT_EQ(ports.error().text, "No such file or directory (os error 2)");
}

TEST_F(SerialPortListTest, AnEmptyTerminalListIsNoError) {
    fs::create_directories(root() / "class" / "tty");
    const auto ports = list_serial_ports_in(root());
    ASSERT_TRUE(ports) << ports.error().text;
    EXPECT_TRUE(ports->empty());
}

}  // namespace
}  // namespace vokta::platform

namespace vokta::platform {
namespace {

namespace fs = std::filesystem;

// A stable name of a port is taken for the listed device its link names, and only then.
class StableSerialNameTest : public ::testing::Test {
protected:
    StableSerialNameTest() {
        fs::create_directories(by_id());
        fs::create_directories(root() / "serial" / "other");
        std::ofstream(tty()) << "";
        std::ofstream(root() / "ttyS9") << "";
        fs::create_symlink("../../ttyUSB0", by_id() / "usb-1a86_USB_Serial-if00-port0");
        fs::create_symlink(tty(), by_id() / "absolute-link");
        fs::create_symlink("../../ttyS9", by_id() / "unlisted-device");
        fs::create_symlink("usb-1a86_USB_Serial-if00-port0", by_id() / "link-to-a-link");
        fs::create_symlink("../../ttyUSB0", root() / "serial" / "other" / "elsewhere");
        fs::create_directories(by_id() / "nested");
        fs::create_symlink("../../../ttyUSB0", by_id() / "nested" / "deeper");
    }

    [[nodiscard]] const fs::path& root() const { return scratch_.path(); }
    [[nodiscard]] fs::path by_id() const { return root() / "serial" / "by-id"; }
    [[nodiscard]] fs::path tty() const { return root() / "ttyUSB0"; }

    [[nodiscard]] std::optional<std::string> resolve(const fs::path& name) const {
        const std::vector<SerialPortListing> ports{{tty().string(), SerialPortKind::Unknown, std::nullopt}};
        const std::string folder = by_id().string();
        const std::array<std::string_view, 1> folders{folder};
        return listed_serial_port(name.string(), ports, folders);
    }

    linux_backend::ScratchFolder scratch_;
};

TEST_F(StableSerialNameTest, AcceptsOnlyALinkInTheFolderToAListedDevice) {
    struct Case {
        const char* name;
        fs::path given;
        bool listed;
    };
    const std::vector<Case> cases{
        {"the listed device itself", tty(), true},
        {"a by-id link to it", by_id() / "usb-1a86_USB_Serial-if00-port0", true},
        {"an absolute link to it", by_id() / "absolute-link", true},
        {"a link to an unlisted device", by_id() / "unlisted-device", false},
        {"a link to another link", by_id() / "link-to-a-link", false},
        {"a link in another folder", root() / "serial" / "other" / "elsewhere", false},
        {"a link in a folder below", by_id() / "nested" / "deeper", false},
        {"the folder's parent through dot-dot", by_id() / ".." / "by-id" / "usb-1a86_USB_Serial-if00-port0", false},
        {"a missing entry", by_id() / "gone", false},
    };
    for (const auto& c : cases) {
        const auto resolved = resolve(c.given);
        EXPECT_EQ(resolved.has_value(), c.listed) << c.name;
        if (resolved) {
            EXPECT_EQ(*resolved, tty().string()) << c.name << ": the device is opened, not the link";
        }
    }
}

}  // namespace
}  // namespace vokta::platform
