// The stored list's reading and writing and the index built from its entries.
#include "desktop/usb/rejected_devices/rejected_list.hpp"

#include <gtest/gtest.h>

namespace vokta::rejected_devices {
namespace {

TEST(UsbId, HexOfAtMostSixteenBitsAfterTrimming) {
    const std::pair<std::string_view, std::optional<std::uint16_t>> cases[] = {
        {"18d1", 0x18D1},         {" 4EE1 ", 0x4EE1},     {"\t4ee7\n", 0x4EE7},
        {"+0a", 0x000A},          {"0000ffff", 0xFFFF},   {"0", 0},
        {"", std::nullopt},       {"  ", std::nullopt},   {"+", std::nullopt},
        {"0x18d1", std::nullopt}, {"18g1", std::nullopt}, {"10000", std::nullopt},
        {"-1", std::nullopt},     {"++1", std::nullopt},  {"18 d1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_usb_id(text), expected) << '"' << text << '"';
}

TEST(RejectedIndexBuild, UnusableEntriesLeftOutLaterEntriesWinLabelsTrimmed) {
    const std::vector<RejectedDeviceEntryPayload> entries{
        {"18d1", " 4EE1 ", "first", std::nullopt}, {"0x18d1", "4ee2", "prefixed", "Pixel"},
        {"18d1", "4ee3", "spaces", "   "},         {"18D1", "4ee3", "later", " Pixel 3 "},
        {"zz", "4ee4", "letters", std::nullopt},
    };
    const auto index = build_index("00000000000000a1", entries);
    EXPECT_EQ(index.revision(), "00000000000000a1");
    EXPECT_EQ(index.lookup(0x18D1, 0x4EE1), (devices::RejectedInfo{"first", std::nullopt}));
    EXPECT_EQ(index.lookup(0x18D1, 0x4EE2), std::nullopt);
    EXPECT_EQ(index.lookup(0x18D1, 0x4EE3), (devices::RejectedInfo{"later", "Pixel 3"}));
    EXPECT_EQ(index.lookup(0x18D1, 0x4EE4), std::nullopt);
    EXPECT_EQ(entry_from_wire(entries[2])->second.label, std::nullopt);
}

TEST(PersistedList, ReadsWhatItNeedsAndRefusesTheRest) {
    struct Case {
        std::string_view text;
        bool ok;
        std::string_view updated_at;
        std::size_t entries;
    };
    const Case cases[] = {
        {R"({"fetchedAt":"t","revision":"r"})", true, "", 0},
        {R"({"fetchedAt":"t","revision":"r","updatedAt":"u","entries":[{"vid":"1","pid":"2","reason":"x","label":null,"extra":1}],"more":[]})",
         true, "u", 1},
        {R"({"fetchedAt":"t"})", false, "", 0},
        {R"({"revision":"r"})", false, "", 0},
        {R"({"fetchedAt":"t","revision":"r","revision":"s"})", false, "", 0},
        {R"({"fetchedAt":"t","revision":"r","entries":[],"entries":[]})", false, "", 0},
        {R"({"fetchedAt":"t","revision":"r","entries":[{"vid":"1","pid":"2"}]})", false, "", 0},
        {"not json", false, "", 0},
        {"[]", false, "", 0},
    };
    for (const auto& c : cases) {
        const auto read = read_persisted(c.text);
        ASSERT_EQ(read.has_value(), c.ok) << c.text;
        if (!read) continue;
        EXPECT_EQ(read->updated_at, c.updated_at) << c.text;
        EXPECT_EQ(read->entries.size(), c.entries) << c.text;
    }
    EXPECT_NE(read_persisted("{\n  \"fetchedAt\": 1").error().to_string().find(" at line 2 column"), std::string::npos);
}

TEST(PersistedList, WrittenCompactInOrderWithLabelsOnlyWhenPresent) {
    const PersistedRejectedDeviceList list{"2026-12-16T10:00:00.000Z",
                                           "r1",
                                           "u1",
                                           {{"0x18d1", "4ee1", "bad", std::nullopt},
                                            {"18d1", "4ee2", "worse", "Pixel"}}};
    const std::string text = persisted_text(list);
    EXPECT_EQ(
        text,
        R"({"fetchedAt":"2026-12-16T10:00:00.000Z","revision":"r1","updatedAt":"u1","entries":[)"
        R"({"vid":"0x18d1","pid":"4ee1","reason":"bad"},{"vid":"18d1","pid":"4ee2","reason":"worse","label":"Pixel"}]})");
    EXPECT_EQ(read_persisted(text), list);
}

}  // namespace
}  // namespace vokta::rejected_devices
