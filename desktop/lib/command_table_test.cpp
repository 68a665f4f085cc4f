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
    EXPECT_THAT(registered, ::testing::ElementsAre("activate_aoa", "app_version", "check_aoa_support",
                                                 "connection_intent_set", "core_info", "device_snapshot",
                                                 "enumerate_devices", "hid_send_key", "hid_send_mouse",
                                                 "hid_send_touch", "hid_session_start", "hid_session_stop",
                                                 "mapping_native_capture_start", "mapping_native_capture_status",
                                                 "mapping_native_capture_stop", "mapping_window_close",
                                                 "mapping_window_open", "mapping_window_resize",
                                                 "native_probe_start", "native_probe_stats", "native_probe_stop",
                                                 "native_probe_window_open", "platform_capabilities",
                                                 "runtime_engine_apply_rotation", "runtime_engine_cursor_pos",
                                                 "runtime_engine_cursor_tap",
                                                 "runtime_engine_finger_drops", "runtime_engine_key",
                                                 "runtime_engine_load",
                                                 "runtime_engine_release", "runtime_engine_release_topology",
                                                 "runtime_engine_request_capture",
                                                 "runtime_engine_set_display", "runtime_engine_set_display_output",
                                                 "runtime_engine_set_frame",
                                                 "runtime_engine_set_io_log", "runtime_engine_set_orientation",
                                                 "runtime_engine_set_pointer",
                                                 "runtime_engine_set_trails", "runtime_engine_set_transform",
                                                 "runtime_engine_start",
                                                 "runtime_engine_stop", "runtime_engine_trace_event",
                                                 "runtime_engine_ui_state",
                                                 "runtime_engine_wheel", "runtime_input_status",
                                                 "runtime_set_raw_input_coalesce", "runtime_set_raw_input_overlay",
                                                 "test_hid_keyboard"));
}

}  // namespace
}  // namespace vokta::lib
