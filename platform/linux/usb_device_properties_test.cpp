#include "platform/usb_device_properties.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/linux/scratch_folder.hpp"

namespace vokta::platform {
namespace {

namespace fs = std::filesystem;

// A sysfs-shaped tree: device entries with their attributes, interface entries with a driver
// link, as /sys/bus/usb/devices lays them out.
class UsbDevicePropertiesTest : public ::testing::Test {
protected:
    void add_device(const std::string& entry, const std::string& vid, const std::string& pid, const char* product,
                    const char* serial) {
        const fs::path folder = scratch_.path() / entry;
        fs::create_directories(folder);
        std::ofstream(folder / "idVendor") << vid << "\n";
        std::ofstream(folder / "idProduct") << pid << "\n";
        if (product != nullptr) std::ofstream(folder / "product") << product << "\n";
        if (serial != nullptr) std::ofstream(folder / "serial") << serial << "\n";
    }

    void add_interface(const std::string& entry, const char* driver) {
        const fs::path folder = scratch_.path() / entry;
        fs::create_directories(folder);
        if (driver != nullptr) {
            fs::create_directories(scratch_.path() / "drivers" / driver);
            fs::create_directory_symlink(scratch_.path() / "drivers" / driver, folder / "driver");
        }
    }

    fs::path nodes() const { return scratch_.path() / "nodes"; }

    linux_backend::ScratchFolder scratch_;
};

TEST_F(UsbDevicePropertiesTest, ListsNamedDevicesWithTheirSerials) {
    add_device("1-2", "04e8", "6860", "Galaxy S21", "R58M123");
    add_device("usb1", "1d6b", "0002", "xHCI Host Controller", nullptr);
    add_device("1-3", "1a86", "7523", nullptr, nullptr);  // no product: left out
    add_interface("1-2:1.0", "usbfs");

    auto names = sysfs_usb_device_properties(scratch_.path(), nodes())->device_names();
    std::ranges::sort(names, {}, &UsbDeviceName::name);
    ASSERT_EQ(names.size(), 2U);
    EXPECT_EQ(names[0].name, "Galaxy S21");
    EXPECT_EQ(names[0].vid, 0x04E8);
    EXPECT_EQ(names[0].pid, 0x6860);
    EXPECT_EQ(names[0].serial, "R58M123");
    EXPECT_EQ(names[1].name, "xHCI Host Controller");
    EXPECT_EQ(names[1].serial, std::nullopt);
}

TEST_F(UsbDevicePropertiesTest, SkipsDevicesWithUnreadableIds) {
    add_device("1-4", "zz", "6860", "Broken", nullptr);
    EXPECT_TRUE(sysfs_usb_device_properties(scratch_.path(), nodes())->device_names().empty());
    EXPECT_TRUE(sysfs_usb_device_properties(scratch_.path() / "missing", nodes())->device_names().empty());
}

TEST_F(UsbDevicePropertiesTest, FindsTheDriverBoundToAnInterface) {
    add_interface("1-2.1:1.0", "usbfs");
    add_interface("1-2.1:1.1", nullptr);
    add_interface("3-0:1.0", "hub");
    const auto properties = sysfs_usb_device_properties(scratch_.path(), nodes());

    EXPECT_EQ(properties->interface_driver({1, {2, 1}, 1, 0}), "usbfs");
    EXPECT_EQ(properties->interface_driver({1, {2, 1}, 1, 1}), std::nullopt);
    EXPECT_EQ(properties->interface_driver({3, {}, 1, 0}), "hub");
    EXPECT_EQ(properties->interface_driver({1, {9}, 1, 0}), std::nullopt);
}

// Folders that cannot be read are named with the system's reason; a plain file stands in for
// one that cannot be listed, as the tests may run as root, which reads past permissions.
TEST_F(UsbDevicePropertiesTest, NamesTheFoldersItCannotRead) {
    fs::create_directories(nodes());
    std::ofstream(scratch_.path() / "file") << "not a folder\n";
    struct Case {
        fs::path devices;
        fs::path nodes;
        std::vector<UsbFolderProblem> problems;
    };
    const std::vector<Case> cases = {
        {scratch_.path(), nodes(), {}},
        {scratch_.path() / "missing", nodes(), {{scratch_.path() / "missing", "No such file or directory"}}},
        {scratch_.path(), scratch_.path() / "file", {{scratch_.path() / "file", "Not a directory"}}},
        {scratch_.path() / "gone",
         scratch_.path() / "absent",
         {{scratch_.path() / "gone", "No such file or directory"},
          {scratch_.path() / "absent", "No such file or directory"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sysfs_usb_device_properties(c.devices, c.nodes)->folder_problems(), c.problems)
            << c.devices << " " << c.nodes;
    }
}

}  // namespace
}  // namespace vokta::platform
