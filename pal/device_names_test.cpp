#include "pal/device_names.hpp"

#include <gtest/gtest.h>

namespace vokta_pal {
namespace {

class ListedNames final : public vokta::platform::UsbDeviceProperties {
public:
    explicit ListedNames(std::vector<vokta::platform::UsbDeviceName> names) : names_(std::move(names)) {}
    std::vector<vokta::platform::UsbDeviceName> device_names() const override { return names_; }
    std::optional<std::string> interface_driver(const vokta::platform::UsbInterfaceLocation&) const override {
        return std::nullopt;
    }

private:
    std::vector<vokta::platform::UsbDeviceName> names_;
};

TEST(DeviceNames, LooksUpBySerialThenFirstEntry) {
    const ListedNames properties({
        {0x04E8, 0x6860, "AAA", "Galaxy A"},
        {0x04E8, 0x6860, "BBB", "Galaxy B"},
        {0x04E8, 0x6860, std::nullopt, "Galaxy Any"},
        {0x1234, 0x0001, std::nullopt, "USB Composite Device"},
        {0x1234, 0x0002, std::nullopt, "  \t "},
    });
    const DeviceNameTable table = windows_device_names(properties);
    struct Case {
        std::uint16_t vid;
        std::uint16_t pid;
        std::optional<std::string> serial;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {0x04E8, 0x6860, "BBB", "Galaxy B"},          {0x04E8, 0x6860, "CCC", "Galaxy A"},
        {0x04E8, 0x6860, std::nullopt, "Galaxy A"},   {0x1234, 0x0001, std::nullopt, std::nullopt},
        {0x1234, 0x0002, std::nullopt, std::nullopt}, {0x9999, 0x0001, "AAA", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lookup_windows_name(table, c.vid, c.pid, c.serial), c.expected);
    }
}

}  // namespace
}  // namespace vokta_pal
