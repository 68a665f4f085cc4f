#include "desktop/usb/bridge_board/bridge_records.hpp"

#include <gtest/gtest.h>

#include "common/json/decode.hpp"

namespace vokta::bridge_board {
namespace {

TEST(BridgeRecordsTest, NameRuleTrimsThenChecksLengthAndCharacters) {
    struct Case {
        const char* mfr;
        const char* prod;
        std::optional<BridgeUsbName> expected;
    };
    const std::string prod24(24, 'p');
    const std::string prod25(25, 'p');
    const Case cases[] = {
        {"", "", BridgeUsbName{"", "Vokta"}},
        {" \t", "\u3000", BridgeUsbName{"", "Vokta"}},
        {"  Merzo ", " Pad One  ", BridgeUsbName{"Merzo", "Pad One"}},
        {"", "Pad", BridgeUsbName{"", "Pad"}},
        {"Merzo", "", std::nullopt},
        {"Merzo", "   ", std::nullopt},
        {"", prod24.c_str(), BridgeUsbName{"", prod24}},
        {"", prod25.c_str(), std::nullopt},
        {prod25.c_str(), "Pad", std::nullopt},
        {"Mer|zo", "Pad", std::nullopt},
        {"Merzo", "Pad|", std::nullopt},
        {"Merzo", "Pad\u00e9", std::nullopt},
        {"Merzo", "Pad\x7f", std::nullopt},
        {"Merzo", "Pad\ttab", std::nullopt},
        {"~!@#$%^&*()", "Pad", BridgeUsbName{"~!@#$%^&*()", "Pad"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mfr) + " / " + c.prod);
        EXPECT_EQ(normalize_bridge_name(c.mfr, c.prod), c.expected);
    }
}

TEST(BridgeRecordsTest, ProfileRuleIsExactAfterTrimming) {
    struct Case {
        const char* text;
        std::optional<BridgeProfile> expected;
    };
    const Case cases[] = {
        {"ios", BridgeProfile::ios}, {" android\n", BridgeProfile::android},
        {"iOS", std::nullopt},       {"Android", std::nullopt},
        {"", std::nullopt},          {"ios android", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalize_bridge_profile(c.text), c.expected);
    }
    EXPECT_EQ(bridge_profile_log_name(BridgeProfile::ios), "Ios");
    EXPECT_EQ(bridge_profile_log_name(BridgeProfile::android), "Android");
}

TEST(BridgeRecordsTest, RecordsWriteTheirKeysInOrder) {
    BridgeProbeStatus probe;
    EXPECT_EQ(json::encode_text(probe),
              R"({"status":"no_handshake","fwProto":null,"expectedProto":5,"desktopOutdated":false,"boardId":null,)"
              R"("fwName":null,"fwVersion":null,"supportsAppLink":false,"profile":null})");
    probe = {BridgeStatus::ready, 6, 5, true, "B1", BridgeUsbName{"M", "P"}, "1.2", true, BridgeProfile::ios};
    EXPECT_EQ(json::encode_text(probe),
              R"({"status":"ready","fwProto":6,"expectedProto":5,"desktopOutdated":true,"boardId":"B1",)"
              R"("fwName":{"mfr":"M","prod":"P"},"fwVersion":"1.2","supportsAppLink":true,"profile":"ios"})");
    EXPECT_EQ(json::encode_text(BridgeChangeResult{"B1", {"", "Vokta"}, true, false}),
              R"({"boardId":"B1","fwName":{"mfr":"","prod":"Vokta"},"hidReady":true,"sessionWasRunning":false})");
    EXPECT_EQ(json::encode_text(BridgeChangeFailure{"esp32_name_verify_failed", true, std::nullopt, "B1"}),
              R"({"code":"esp32_name_verify_failed","sessionWasRunning":true,"actualName":null,"actualBoardId":"B1"})");
    const auto profile = json::decode_text<std::optional<BridgeProfile>>("null");
    ASSERT_TRUE(profile);
    EXPECT_EQ(*profile, std::nullopt);
}

}  // namespace
}  // namespace vokta::bridge_board
