#include "desktop/runtime_engine/mappers/tap.hpp"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/runtime_engine/context/testing/context_fixture.hpp"

namespace vokta::runtime_engine::mappers {
namespace {

using context::testing::Bytes;
using context::testing::touch;
using profile::TapMode;

const Bytes centre_down = touch(true, 0, 16384, 16384, 1);
const Bytes centre_up = touch(false, 0, 16384, 16384, 0);
const rt::KeyEvent key_q{"KEYCODE_Q", "", false};

class TapTest : public ::testing::Test {
protected:
    std::shared_ptr<TapCell> make(TapMode mode, double interval = 100, double duration = 50, bool sync = false) {
        profile::TapMapping mapping;
        mapping.mode = mode;
        mapping.interval = interval;
        mapping.duration = duration;
        mapping.sync_release_while_long_press = sync;
        return TapMapper::create(mapping, context_, 1, 540, 960);
    }
    void press(const std::shared_ptr<TapCell>& tap, double at, const rt::KeyEvent& event = key_q) {
        clock_.run_to(at);
        tap->try_borrow()->on_key_down(event);
    }
    void release(const std::shared_ptr<TapCell>& tap, double at, const rt::KeyEvent& event = key_q) {
        clock_.run_to(at);
        tap->try_borrow()->on_key_up(event);
    }
    [[nodiscard]] std::vector<Bytes> reports() const { return clock_.sink->touch_reports(); }

    context::testing::EngineClock clock_;
    context::MapperContext context_ = context::testing::make_context(clock_);
};

TEST_F(TapTest, SingleTapsOnlyOnAShortPress) {
    struct Case {
        double held;
        std::vector<Bytes> expected;
    };
    for (const Case& c : {Case{300, {centre_down, centre_up}}, Case{301, {}}}) {
        clock_.sink->clear_calls();
        const auto tap = make(TapMode::Single);
        press(tap, 1000);
        release(tap, 1000 + c.held);
        clock_.run_to(2000);
        EXPECT_EQ(reports(), c.expected) << c.held;
    }
}

TEST_F(TapTest, LongWithSyncReleaseHoldsUntilTheKeyUp) {
    const auto tap = make(TapMode::Long, 0, 50, true);
    press(tap, 0);
    release(tap, 299);
    clock_.run_to(1000);
    EXPECT_TRUE(reports().empty());
    press(tap, 1000);
    clock_.run_to(1300);
    EXPECT_EQ(reports(), (std::vector<Bytes>{centre_down}));
    release(tap, 2000);
    EXPECT_EQ(reports(), (std::vector<Bytes>{centre_down, centre_up}));
}

TEST_F(TapTest, LongWithoutSyncReleaseTapsOnceAt300) {
    const auto tap = make(TapMode::Long, 0, 50, false);
    press(tap, 0);
    clock_.run_to(300);
    EXPECT_EQ(reports(), (std::vector<Bytes>{centre_down}));
    clock_.run_to(350);
    release(tap, 1000);
    EXPECT_EQ(reports(), (std::vector<Bytes>{centre_down, centre_up}));
}

TEST_F(TapTest, IntervalRepeatsWhileHeldAndOnlyOnce) {
    const auto tap = make(TapMode::Interval, 100, 50);
    press(tap, 0);
    press(tap, 10);  // a second press does not start a second repetition
    std::vector<double> downs;
    for (double t = 0; t <= 250; t += 1) {
        const std::size_t before = reports().size();
        clock_.run_to(t);
        if (reports().size() > before && reports().back()[0] == 1) {
            downs.push_back(t);
        }
    }
    release(tap, 250);
    clock_.run_to(1000);
    EXPECT_EQ(downs, (std::vector<double>{100, 200}));
    EXPECT_EQ(reports().size(), 6U);  // the taps at 0, 100 and 200, each with its lift
}

TEST_F(TapTest, ZeroIntervalRepeatsEveryMillisecond) {
    const auto tap = make(TapMode::Interval, 0, 0.5);
    press(tap, 0);
    for (double t = 0.5; t <= 3; t += 0.5) {
        clock_.run_to(t);
    }
    release(tap, 3);
    clock_.run_to(10);
    EXPECT_EQ(reports().size(), 8U);  // taps at 0, 1, 2 and 3 ms
}

TEST_F(TapTest, SyncHoldsAndResetLiftsOnce) {
    const auto tap = make(TapMode::Sync);
    press(tap, 0);
    tap->try_borrow()->reset();
    release(tap, 10);
    EXPECT_EQ(reports(), (std::vector<Bytes>{centre_down, centre_up}));
}

TEST_F(TapTest, PrimaryButtonActsOnlyWhileAiming) {
    const auto tap = make(TapMode::SingleOnDown);
    const rt::KeyEvent primary{"BUTTON_PRIMARY", "", false};
    press(tap, 0, primary);
    EXPECT_TRUE(reports().empty());
    context_.hooks->aiming_active.install([] { return true; });
    press(tap, 10, primary);
    EXPECT_EQ(reports(), (std::vector<Bytes>{centre_down}));
}

TEST_F(TapTest, ShutDownMapperStillLetsAScheduledLiftHappen) {
    auto tap = make(TapMode::SingleOnDown);
    press(tap, 0);
    tap->try_borrow()->shutdown();
    tap.reset();
    clock_.run_to(50);
    EXPECT_EQ(reports(), (std::vector<Bytes>{centre_down, centre_up}));
    const auto dead = make(TapMode::SingleOnDown);
    dead->try_borrow()->shutdown();
    clock_.sink->clear_calls();
    press(dead, 100);
    dead->try_borrow()->tap();
    EXPECT_TRUE(reports().empty());
}

}  // namespace
}  // namespace vokta::runtime_engine::mappers
