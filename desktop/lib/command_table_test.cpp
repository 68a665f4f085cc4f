#include "desktop/lib/command_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "desktop/lib/dispatcher.hpp"

namespace vokta::lib {
namespace {

TEST(CommandTable, HoldsEveryCommandOnceSortedWithinTheNameLimits) {
    std::set<std::string_view> names;
    for (const auto& row : kCommandTable) {
        names.insert(row.name);
        EXPECT_GE(row.name.size(), kShortestCommandName) << row.name;
        EXPECT_LE(row.name.size(), kLongestCommandName) << row.name;
        EXPECT_TRUE(std::ranges::all_of(row.name, [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        })) << row.name;
    }
    EXPECT_EQ(names.size(), 167u);
    EXPECT_TRUE(std::ranges::is_sorted(kCommandTable, {}, &CommandName::name));
    EXPECT_EQ(std::ranges::count(kCommandTable, 9, &CommandName::subsystem), 40);
    EXPECT_EQ(std::ranges::count(kCommandTable, CommandKind::Asynchronous, &CommandName::kind), 64);
}

TEST(CommandTable, MatchesOnlyWholeExactNames) {
    ASSERT_NE(find_command_name("hid_send_touch"), nullptr);
    EXPECT_EQ(find_command_name("hid_send_touch")->subsystem, 4);
    EXPECT_EQ(find_command_name("session_current")->kind, CommandKind::Asynchronous);
    for (std::string_view near_miss : {"HID_SEND_TOUCH", "hid_send_touch ", "hid_send_touc", "",
                                       "core_inf", "plugin:window|show",
                                       "runtime_engine_set_display_output_x"}) {
        EXPECT_EQ(find_command_name(near_miss), nullptr) << near_miss;
    }
}

TEST(CommandTable, RegisteredEntriesAreTableRowsOfTheSameKind) {
    std::vector<std::string_view> registered;
    for (const auto& entry : command_entries()) {
        const CommandName* row = find_command_name(entry.name);
        ASSERT_NE(row, nullptr) << entry.name;
        EXPECT_EQ(row->kind, entry.kind) << entry.name;
        registered.push_back(entry.name);
    }
    // The shell's own commands; the others answer "not found" until their owners register them.
    EXPECT_THAT(registered, testing::ElementsAre("app_version", "core_info", "platform_capabilities",
                                                 "runtime_engine_request_capture", "runtime_input_status",
                                                 "runtime_set_raw_input_coalesce", "runtime_set_raw_input_overlay"));
}

}  // namespace
}  // namespace vokta::lib
