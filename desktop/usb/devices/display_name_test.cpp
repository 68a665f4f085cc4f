#include "desktop/usb/devices/display_name.hpp"

#include <gtest/gtest.h>

#include "pal/fake_usb_backend.hpp"

namespace vokta::devices {
namespace {

struct NameCase {
    std::uint16_t vid;
    std::uint16_t pid;
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
    std::string expected;
};

TEST(DisplayName, FollowsTheNamingRule) {
    const NameCase cases[] = {
        // The vendor goes in front unless the product already names it, in any case.
        NameCase{0x04E8, 0x6860, std::nullopt, "Galaxy S21", "Samsung Galaxy S21"},
        NameCase{0x04E8, 0x6860, std::nullopt, "SAMSUNG Android", "SAMSUNG Android"},
        NameCase{0x2717, 0xFF48, "Xiaomi", "  Mi 11 \t", "Xiaomi Mi 11"},
        NameCase{0x2718, 0x0001, std::nullopt, "redmi by xiaomi", "redmi by xiaomi"},
        // A dotted capital I lower-cases to an i and a combining dot, so the vendor is found.
        NameCase{0x2717, 0xFF48, std::nullopt, "XIAOM\u0130 12", "XIAOM\u0130 12"},
        NameCase{0x0E8D, 0x2008, std::nullopt, "One", "HTC One"},
        NameCase{0x1234, 0x0001, "Acme", " Widget ", "Widget"},
        // Without a product: the manufacturer, then the vendor and the product id, then the ids.
        NameCase{0x1234, 0x0001, "  Acme Corp ", std::nullopt, "Acme Corp"},
        NameCase{0x18D1, 0x4EE7, "   ", std::nullopt, "Google \u00B7 4EE7"},
        NameCase{0x18D1, 0x4EE7, std::nullopt, "\u3000", "Google \u00B7 4EE7"},
        NameCase{0x1234, 0xABCD, std::nullopt, std::nullopt, "USB 1234:ABCD"},
        NameCase{0x303A, 0x1001, std::nullopt, "", "USB 303A:1001"},
    };
    for (const NameCase& c : cases) {
        auto device = vokta_pal::testing::make_device(c.vid, c.pid, "bus-001/addr-002", std::nullopt);
        device.manufacturer = c.manufacturer;
        device.product = c.product;
        EXPECT_EQ(device_display_name(device), c.expected) << c.expected;
    }
}

TEST(VendorName, KnowsTheTableAndNothingElse) {
    const std::pair<std::uint16_t, std::optional<std::string_view>> cases[] = {
        {0x045E, "Microsoft"}, {0x0BB4, "HTC"},   {0x0E8D, "HTC"},        {0x2717, "Xiaomi"},    {0x2718, "Xiaomi"},
        {0x339B, "Honor"},     {0x8087, "Intel"}, {0x0403, std::nullopt}, {0x0000, std::nullopt}};
    for (const auto& [vid, name] : cases) EXPECT_EQ(vendor_name(vid), name) << vid;
}

}  // namespace
}  // namespace vokta::devices
