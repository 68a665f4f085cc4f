#include "driver-helper/device_interface.hpp"

#include <gtest/gtest.h>

namespace vokta::driver_helper {
namespace {

struct ClassCase {
    std::vector<std::string> compatible_ids;
    std::optional<std::string> label;
    InterfaceRecommendation recommendation;
    SafetyFlags flags;
};

TEST(InterfaceClass, LabelFlagsAndRecommendationFollowTheClassCodes) {
    using R = InterfaceRecommendation;
    const ClassCase cases[] = {
        {{"USB\\Class_FF&SubClass_42&Prot_01"}, "ADB", R::Optional, {}},
        {{"USB\\Class_FF&SubClass_42&Prot_03"}, "Fastboot", R::Optional, {}},
        {{"USB\\Class_FF&SubClass_43&Prot_01"}, "Vendor", R::Optional, {}},
        {{"USB\\Class_FF&SubClass_42"}, "Vendor", R::Optional, {}},
        {{"USB\\Class_06&SubClass_01&Prot_01"}, "MTP / PTP", R::Recommended, {}},
        {{"USB\\Class_08&SubClass_06&Prot_50"}, "Mass storage", R::Locked, {.is_mass_storage = true}},
        {{"USB\\Class_03&SubClass_01&Prot_01"}, "HID input", R::Locked, {.is_hid_input = true}},
        {{"USB\\Class_09&SubClass_00&Prot_02"}, "USB hub", R::Locked, {.is_hub = true}},
        {{"USB\\Class_02&SubClass_02"}, "Network / Modem", R::Locked, {}},
        {{"USB\\Class_0A"}, "Network / Modem", R::Locked, {}},
        {{"USB\\Class_01"}, "Audio", R::Unknown, {}},
        {{"USB\\Class_0E"}, "Video", R::Unknown, {}},
        {{"USB\\Class_07"}, std::nullopt, R::Unknown, {}},
        {{"USB\\Class_0B"}, std::nullopt, R::Unknown, {}},
        // DevClass_ is no class token; the first class that reads wins, a later one does not replace it.
        {{"USB\\DevClass_06"}, std::nullopt, R::Unknown, {}},
        {{"USB\\Class_ZZ", "usb\\class_+6", "USB\\Class_FF"}, "MTP / PTP", R::Recommended, {}},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.compatible_ids.front());
        const ClassCodes codes = parse_class_codes(c.compatible_ids);
        const SafetyFlags flags = compute_safety_flags(codes.class_code, std::nullopt, false);
        EXPECT_EQ(function_label(codes), c.label);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(recommend(flags, codes.class_code), c.recommendation);
    }
}

TEST(InterfaceClass, WinUsbInAnyCaseIsFlaggedWithoutChangingTheRecommendation) {
    for (const char* service : {"WinUSB", "winusb", "WINUSB"}) {
        const SafetyFlags flags = compute_safety_flags(0xFF, service, false);
        EXPECT_TRUE(flags.already_winusb) << service;
        EXPECT_EQ(recommend(flags, 0xFF), InterfaceRecommendation::Optional);
    }
    EXPECT_FALSE(compute_safety_flags(0xFF, std::nullopt, false).already_winusb);
    EXPECT_FALSE(compute_safety_flags(0xFF, "winusb2", false).already_winusb);
}

TEST(InterfaceClass, HexBytesReadWithAnOptionalPlusAndNothingElse) {
    EXPECT_EQ(parse_hex_byte("0A"), 10);
    EXPECT_EQ(parse_hex_byte("+ff"), 255);
    EXPECT_EQ(parse_hex_byte("00FF"), 255);
    for (const char* bad : {"", "+", "100", "-1", "0x1", "1 "}) EXPECT_EQ(parse_hex_byte(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace vokta::driver_helper
