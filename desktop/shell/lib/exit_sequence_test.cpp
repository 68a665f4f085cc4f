#include "desktop/shell/lib/exit_sequence.hpp"

#include <gtest/gtest.h>

#include "desktop/base/commands/testing/fake_app.hpp"

namespace vokta::lib {
namespace {

using platform::window_shell::RunEvent;

TEST(ExitSequence, RunsItsStepsInOrderOnceAndOnlyOnTheExitEvent) {
    std::vector<std::string> ran;
    ExitSequence sequence;
    for (const char* step : {"hid session", "mapping capture", "native input", "engine", "probe", "log"}) {
        sequence.add(step, [&ran, step] { ran.emplace_back(step); });
    }
    commands::testing::FakeApp app;
    on_run_event(app, RunEvent::Ready, sequence);
    on_run_event(app, RunEvent::ExitRequested, sequence);
    EXPECT_TRUE(ran.empty());
    on_run_event(app, RunEvent::Exit, sequence);
    on_run_event(app, RunEvent::Exit, sequence);
    EXPECT_EQ(ran,
              (std::vector<std::string>{"hid session", "mapping capture", "native input", "engine", "probe", "log"}));
    EXPECT_TRUE(sequence.finished());
}

TEST(ExitSequence, WithNothingToStopItStillFinishes) {
    ExitSequence sequence;
    sequence.run();
    EXPECT_TRUE(sequence.finished());
}

}  // namespace
}  // namespace vokta::lib
