#include "driver-helper/driver_store.hpp"

#include <gtest/gtest.h>

namespace vokta::driver_helper {
namespace {

using Optional = std::optional<std::string>;

constexpr std::string_view kListing =
    "Microsoft PnP Utility\r\n"
    "\r\n"
    "Published Name:     OEM12.INF\r\n"
    "Original Name:      vokta_usb.inf\r\n"
    "Provider Name:      Vokta\r\n"
    "Class Name:         USBDevice\r\n"
    "Class GUID:         {88bae032-5a81-49f0-bc3d-a4ff138216d6}\r\n"
    "Driver Version:     12/14/2026 1.0.0.0\r\n"
    "Signer Name:        \r\n"
    "   \r\n"
    "Published Name:     oem.inf\r\n"
    "Original Name:      a.inf\r\n"
    "\n"
    "Published Name:     oemx.inf\n"
    "\n"
    "Published Name:     oem12.inf.bak\n"
    "\n"
    "Veröffentlichter Name: oem3.inf\n"
    "Ursprünglicher Name:   android.inf\n"
    "\n"
    "Published Name: oem4.inf\n"
    "Original Name: b.inf\n"
    "Provider Name: Other\n"
    "Class Name: Net\n"
    "Class GUID: {1}\n"
    "Extended Info: yes\n"
    "Driver Version: 1.0\n"
    "Signer Name: Microsoft";

TEST(ParseEnumDrivers, BlocksAreReadByPositionWhateverTheLabels) {
    const auto entries = bind::parse_enum_drivers(kListing);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].published_name, "OEM12.INF") << "the letter case as printed";
    EXPECT_EQ(entries[0].original_name, "vokta_usb.inf");
    EXPECT_EQ(entries[0].driver_version, "12/14/2026 1.0.0.0");
    EXPECT_EQ(entries[0].signer_name, std::nullopt) << "nothing after the colon";
    EXPECT_TRUE(entries[0].is_vokta);

    EXPECT_EQ(entries[1].published_name, "oem3.inf");
    EXPECT_EQ(entries[1].original_name, "android.inf");
    EXPECT_EQ(entries[1].provider_name, std::nullopt) << "a short block ends in nulls";
    EXPECT_EQ(entries[1].signer_name, std::nullopt);
    EXPECT_FALSE(entries[1].is_vokta);

    EXPECT_EQ(entries[2].driver_version, "yes") << "an extra colon line shifts the later fields";
    EXPECT_EQ(entries[2].signer_name, "1.0");
}

TEST(ParseEnumDrivers, PublishedNames) {
    const std::pair<std::string_view, bool> cases[] = {
        {"oem7.inf", true},       {"OEM12.INF", true},  {"oem.inf", false},     {"oemx.inf", false},
        {"oem12.inf.bak", false}, {"..\\x.inf", false}, {"/add-driver", false}, {"oem1 .inf", false},
    };
    for (const auto& [name, valid] : cases) EXPECT_EQ(bind::is_published_name(name), valid) << name;
}

TEST(IsVokta, ProviderInAnySpacingOriginalNamePrefixOrTheMakersSigner) {
    struct Case {
        Optional original;
        Optional provider;
        Optional signer;
        bool vokta;
    };
    const Case cases[] = {
        {"android.inf", "VOKTA", std::nullopt, true},
        {"android.inf", "Vok ta", std::nullopt, true},
        {"android.inf", "vokta\t", std::nullopt, true},
        {"android.inf", "Mer\xC2\xA0zo", std::nullopt, true},  // a no-break space inside
        {"android.inf", "Vokta Inc", std::nullopt, false},
        {"  VOKTA_usb.inf", std::nullopt, std::nullopt, true},
        {"x_vokta.inf", "Google", "Microsoft", false},
        {std::nullopt, std::nullopt, " MERZO Software GmbH ", true},
        {std::nullopt, std::nullopt, "Merzo", false},
        {std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bind::is_vokta(c.original, c.provider, c.signer), c.vokta)
            << c.original.value_or("-") << " / " << c.provider.value_or("-") << " / " << c.signer.value_or("-");
    }
}

}  // namespace
}  // namespace vokta::driver_helper
