// The refresh command: it answers at once and leaves a forced refresh to a thread of the state.
#include "desktop/usb/rejected_devices/rejected_devices_commands.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/usb/rejected_devices/rejected_device_state.hpp"
#include "testing/eventually.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::rejected_devices {
namespace {

using commands::testing::FakeApp;
using commands::testing::recorded_call;

TEST(RejectedDevicesRefreshCommand, AnswersNullAndRefreshesOnceWithinAMinute) {
    FakeApp app;
    auto missing = recorded_call("rejected_devices_refresh", *json::parse("{}"));
    ASSERT_TRUE(commands::dispatch(rejected_devices_command_entries(), app, std::move(missing.call)));
    EXPECT_EQ(missing.answer->get(),
              (std::pair<bool, std::string>{false, json::to_string(json::Value(commands::state_not_managed_text(
                                                       "rejected_devices_refresh", "state")))}));

    vokta::testing::ScratchFolder folder;
    std::atomic<int> fetched{0};
    StateParts parts;
    parts.file = folder.path() / "rejected-devices.json";
    parts.fetch = [&fetched](std::string_view) -> core::api::ApiResult<core::api::RejectedFetch> {
        ++fetched;
        return core::api::RejectedFetch(
            core::api::FetchedRejectedList{"00000000000000c3", "", {{"18d1", "4ee1", "r", {}}}});
    };
    const auto state = RejectedDeviceState::load(std::move(parts));
    app.state().manage(state);
    for (int i = 0; i < 2; ++i) {
        auto call = recorded_call("rejected_devices_refresh", *json::parse("{}"));
        ASSERT_TRUE(commands::dispatch(rejected_devices_command_entries(), app, std::move(call.call)));
        EXPECT_EQ(call.answer->get(), (std::pair<bool, std::string>{true, "null"}));
    }
    EXPECT_TRUE(vokta::testing::eventually([&] { return state->current()->lookup(0x18D1, 0x4EE1).has_value(); }));
    state->shut_down();
    EXPECT_EQ(fetched.load(), 1);
}

}  // namespace
}  // namespace vokta::rejected_devices
