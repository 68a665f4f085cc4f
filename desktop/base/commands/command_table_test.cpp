#include "desktop/base/commands/command_table.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "desktop/base/commands/dispatcher.hpp"
#include "testing/case_names.hpp"

namespace vokta::commands {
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
    EXPECT_EQ(names.size(), 169u);
    EXPECT_TRUE(std::ranges::is_sorted(kCommandTable, {}, &CommandName::name));
    EXPECT_EQ(std::ranges::count(kCommandTable, Wing::Account, &CommandName::owner), 42);
    // The six driver helper commands run on the blocking pool, so another command is served
    // during a bind.
    EXPECT_EQ(std::ranges::count(kCommandTable, CommandKind::Asynchronous, &CommandName::kind), 72);
}

TEST(CommandTable, MatchesOnlyWholeExactNames) {
    ASSERT_NE(find_command_name("hid_send_touch"), nullptr);
    EXPECT_EQ(find_command_name("hid_send_touch")->owner, Wing::Usb);
    EXPECT_EQ(find_command_name("session_current")->kind, CommandKind::Asynchronous);
    for (std::string_view near_miss : {"HID_SEND_TOUCH", "hid_send_touch ", "hid_send_touc", "", "core_inf",
                                       "plugin:window|show", "runtime_engine_set_display_output_x"}) {
        EXPECT_EQ(find_command_name(near_miss), nullptr) << near_miss;
    }
}

CommandOutcome no_body(const CommandContext&) { return json::Value(nullptr); }

constexpr auto kShellRows = std::to_array<CommandEntry>({
    {"app_version", CommandKind::Synchronous, &no_body},
    {"core_info", CommandKind::Synchronous, &no_body},
});

struct MergeCase {
    const char* name;
    Wing wing;  // of the module
    std::vector<CommandEntry> module;
    std::string fault;  // empty: the merge succeeds
    friend void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }
};

class MergedEntries : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergedEntries, AreSortedOrNameTheirFirstFault) {
    const auto& c = GetParam();
    const auto merged = merge_entries({{Wing::Shell, kShellRows}, {c.wing, c.module}});
    if (!c.fault.empty()) {
        ASSERT_FALSE(merged);
        EXPECT_EQ(merged.error(), c.fault);
        return;
    }
    ASSERT_TRUE(merged) << merged.error();
    EXPECT_TRUE(std::ranges::is_sorted(*merged, {}, &CommandEntry::name));
    EXPECT_EQ(merged->size(), kShellRows.size() + c.module.size());
    for (const auto& entry : *merged) {
        EXPECT_EQ(find_entry(*merged, entry.name), &entry) << entry.name;
    }
    // The same entries from a module of another wing are a fault, named at the first of them.
    if (!c.module.empty()) {
        const auto misplaced = merge_entries({{Wing::Shell, kShellRows}, {Wing::Base, c.module}});
        ASSERT_FALSE(misplaced);
        const auto first = std::ranges::min(c.module, {}, &CommandEntry::name).name;
        EXPECT_EQ(misplaced.error(), "command " + std::string(first) +
                                         " is registered by a module of the base wing, not of its owner " +
                                         std::string(wing_name(c.wing)));
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, MergedEntries,
                         ::testing::Values(MergeCase{"interleaved_names",
                                                     Wing::Diagnostics,
                                                     {{"aiming_debug_log", CommandKind::Asynchronous, &no_body},
                                                      {"clear_temp_logs", CommandKind::Asynchronous, &no_body}},
                                                     ""},
                                           MergeCase{"no_entries", Wing::Account, {}, ""},
                                           MergeCase{"registered_twice",
                                                     Wing::Shell,
                                                     {{"core_info", CommandKind::Synchronous, &no_body}},
                                                     "command core_info is registered twice"},
                                           MergeCase{"outside_the_table",
                                                     Wing::Shell,
                                                     {{"core_info_extra", CommandKind::Synchronous, &no_body}},
                                                     "command core_info_extra is not in the command table"},
                                           MergeCase{"wrong_kind",
                                                     Wing::Account,
                                                     {{"basemaps_list", CommandKind::Synchronous, &no_body}},
                                                     "command basemaps_list is registered with the wrong kind"}),
                         case_names::by_name);

}  // namespace
}  // namespace vokta::commands
