#include "desktop/usb/devices/driver_journal_activations.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktop/base/commands/testing/fake_app.hpp"
#include "desktop/drivers/journal/journal_commands.hpp"
#include "desktop/drivers/journal/testing/journal_entries.hpp"
#include "testing/scratch_folder.hpp"

namespace vokta::devices {
namespace {

namespace journal_testing = journal::testing;

TEST(DriverJournalActivations, AnActivationIsJournaledAsAReenumeration) {
    vokta::testing::ScratchFolder scratch;
    const auto journal = journal::init_journal(scratch.path() / "diagnostics", std::nullopt);
    const auto activations = activation_journal(journal);
    activations->append(
        {journal_testing::numbered_uuid(1), journal_testing::fixed_instant(), "ok", std::nullopt, "bus-001/addr-005"});
    activations->append({journal_testing::numbered_uuid(2), journal_testing::fixed_instant(), "fail",
                         "device did not re-enumerate", "bus-001/addr-006"});

    // Read back through the journal's own command, as the web app reads it.
    commands::testing::FakeApp app;
    app.state().manage(journal);
    auto recorded = commands::testing::recorded_call("diagnostics_journal", *json::parse(R"({"args":{}})"));
    ASSERT_TRUE(commands::dispatch(journal::journal_command_entries(), app, std::move(recorded.call)));
    EXPECT_EQ(recorded.answer->value_or(std::pair<bool, std::string>{false, "no answer"}).second,
              R"([{"event_id":"00000000-0000-4000-8000-000000000002","at":"2026-01-02T03:04:05.123456789Z",)"
              R"("event":"aoa_reenumerate","outcome":"fail","code":"device did not re-enumerate",)"
              R"("instance_id":"bus-001/addr-006"},)"
              R"({"event_id":"00000000-0000-4000-8000-000000000001","at":"2026-01-02T03:04:05.123456789Z",)"
              R"("event":"aoa_reenumerate","outcome":"ok","instance_id":"bus-001/addr-005"}])");
}

}  // namespace
}  // namespace vokta::devices
