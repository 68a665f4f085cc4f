#include "desktop/shell/lib/boot_watchdog.hpp"

#include <gtest/gtest.h>

#include "common/log/testing.hpp"
#include "desktop/base/commands/testing/fake_app.hpp"

namespace vokta::lib {
namespace {

using commands::testing::FakeApp;

constexpr std::string_view kForcedShow = "boot: frontend never revealed window; forcing show";

TEST(BootWatchdogCheck, ShowsAHiddenMainWindowOnceWithAWarning) {
    struct Case {
        const char* name;
        bool has_main;
        bool visible;
        bool visibility_fails;
        bool shown;
    };
    for (const auto& c :
         {Case{"hidden", true, false, false, true}, Case{"revealed by the page", true, true, false, false},
          Case{"no main window", false, false, false, false},
          Case{"visibility unreadable", true, false, true, false}}) {
        log::testing::CapturedLog log;
        FakeApp app;
        app.has_main = c.has_main;
        app.main_visible = c.visible;
        app.visibility_fails = c.visibility_fails;
        boot_watchdog_check(app);
        EXPECT_EQ(app.show_calls, c.shown ? 1 : 0) << c.name;
        EXPECT_EQ(log.find_all(kForcedShow).size(), c.shown ? 1u : 0u) << c.name;
    }
}

TEST(BootWatchdog, ChecksAfterItsDelayOnItsOwnThread) {
    log::testing::CapturedLog log;
    FakeApp app;
    BootWatchdog watchdog(std::chrono::milliseconds(1));
    watchdog.start(app);
    EXPECT_TRUE(log.wait_for(kForcedShow, std::chrono::seconds(30)));
    watchdog.cancel();
    EXPECT_EQ(app.show_calls, 1);
}

TEST(BootWatchdog, CancelledBeforeItsDelayItNeverChecks) {
    log::testing::CapturedLog log;
    FakeApp app;
    BootWatchdog watchdog(std::chrono::hours(1));
    watchdog.start(app);
    watchdog.cancel();
    EXPECT_EQ(app.show_calls, 0);
    EXPECT_TRUE(log.find_all(kForcedShow).empty());
}

}  // namespace
}  // namespace vokta::lib
