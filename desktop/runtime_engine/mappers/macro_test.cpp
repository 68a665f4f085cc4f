#include "desktop/runtime_engine/mappers/macro.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/runtime_engine/context/testing/context_fixture.hpp"
#include "desktop/runtime_engine/mappers/testing/touch_timeline.hpp"

namespace vokta::runtime_engine::mappers {
namespace {

using profile::MacroCommand;
using profile::MacroLoopType;
using profile::MacroState;
using profile::ShortcutAction;
using testing::Touch;
using Commands = std::vector<MacroCommand>;

MacroCommand tap(double x, double y, double duration) { return {profile::TapCommand{{x, y}, duration}}; }
MacroCommand delay(double ms) { return {profile::DelayCommand{ms}}; }
MacroCommand key(const std::string& name, ShortcutAction action) {
    profile::ShortcutCommand command;
    command.shortcut.key_name = name;
    command.action = action;
    return {command};
}
MacroCommand scene(const std::string& name) { return {profile::SwitchSceneCommand{name}}; }
MacroCommand recoil(std::int32_t level) { return {profile::RecoilCommand{level}}; }
MacroCommand reset_command() { return {profile::ResetCommand{}}; }

MacroState state(Commands down, Commands up = {}, MacroLoopType type = MacroLoopType::Hold, Commands loop = {},
                 double interval = 0) {
    return MacroState{std::move(down), std::move(loop), std::move(up), type, interval};
}

struct SentKey {
    double at;
    std::string name;
    bool down;
    friend bool operator==(const SentKey&, const SentKey&) = default;
};

std::ostream& operator<<(std::ostream& out, const SentKey& k) {
    return out << "{" << k.at << " " << k.name << (k.down ? " down}" : " up}");
}

// One macro on a 1000 x 1000 screen with recording hooks; tables of cases build one per case.
struct MacroRig {
    MacroRig() {
        context_.hooks->route_shortcut.install([this](const rt::KeyEvent& event, bool down) {
            keys_.push_back({clock_.ms(), event.key_name, down});
            if (engine_route_) {
                engine_route_(event, down);
            }
        });
        context_.hooks->switch_scene.install([this](const std::string& name) { scenes_.push_back(name); });
        context_.hooks->set_recoil_level.install([this](std::int32_t) { ++recoil_calls_; });
    }

    std::shared_ptr<MacroCell> make(std::vector<MacroState> states, const std::string& shortcut = "KEYCODE_M") {
        profile::MacroMapping mapping;
        mapping.shortcut.key_name = shortcut;
        mapping.reset_shortcut.key_name = reset_key_.key_name;
        mapping.states = std::move(states);
        macro_ = MacroMapper::create(mapping, context_, 1);
        return macro_;
    }
    // Runs the clock millisecond by millisecond to `until`, calling the scheduled key events.
    void drive(double until, std::vector<std::pair<double, std::function<void()>>> at = {}) {
        for (double t = clock_.ms(); t <= until; t += 1) {
            clock_.run_to(t);
            for (auto& [when, action] : at) {
                if (when == t) {
                    action();
                }
            }
            clock_.run_to(t);
            timeline_.collect();
        }
    }
    std::function<void()> press(const rt::KeyEvent& event) {
        return [this, event] { MacroMapper::on_key_down(macro_, event); };
    }
    std::function<void()> release(const rt::KeyEvent& event) {
        return [this, event] { MacroMapper::on_key_up(macro_, event); };
    }
    [[nodiscard]] std::size_t state_index() const { return macro_->try_borrow()->state_index(); }

    context::testing::EngineClock clock_;
    context::MapperContext context_ = context::testing::make_context(clock_, 1000, 1000);
    testing::TouchTimeline timeline_{clock_, context_};
    std::shared_ptr<MacroCell> macro_;
    std::vector<SentKey> keys_;
    std::vector<std::string> scenes_;
    int recoil_calls_ = 0;
    std::function<void(const rt::KeyEvent&, bool)> engine_route_;
    const rt::KeyEvent key_{"KEYCODE_M", "", false};
    const rt::KeyEvent reset_key_{"KEYCODE_R", "", false};
};

class MacroTest : public ::testing::Test, public MacroRig {};

TEST_F(MacroTest, PressesRotateThroughTheStates) {
    make({state({tap(10, 10, 5)}), state({tap(20, 20, 5)})});
    std::vector<std::size_t> states;
    for (double t = 0; t < 300; t += 100) {
        drive(t + 50, {{t, press(key_)}, {t + 20, release(key_)}});
        states.push_back(state_index());
    }
    EXPECT_EQ(timeline_.xs(), (std::vector<long>{100, 100, 200, 200, 100, 100}));
    EXPECT_EQ(states, (std::vector<std::size_t>{1, 0, 1}));
}

TEST_F(MacroTest, LoopsStartAndStopByLoopType) {
    struct Case {
        const char* name;
        MacroState state;
        double release;
        std::optional<double> reset;
        std::vector<double> downs;  // every contact down until 1000 ms
    };
    const std::vector<Case> cases = {
        {"hold loops until the release",
         state({tap(10, 10, 50)}, {}, MacroLoopType::Hold, {tap(20, 20, 50)}, 100),
         1000,
         std::nullopt,
         {0, 50, 200, 350, 500, 650, 800, 950}},
        {"hold released early: the loop waits for the press sequence",
         state({delay(500)}, {}, MacroLoopType::Hold, {tap(20, 20, 50)}, 100),
         100,
         std::nullopt,
         {500, 650, 800, 950}},
        {"hold released while its release sequence still plays: no loop",
         state({delay(500)}, {delay(1000)}, MacroLoopType::Hold, {tap(20, 20, 50)}, 100),
         100,
         std::nullopt,
         {}},
        {"release loops from the release sequence's end until the reset key",
         state({tap(10, 10, 50)}, {tap(30, 30, 50)}, MacroLoopType::Release, {tap(20, 20, 50)}, 100),
         100,
         700,
         {0, 100, 150, 300, 450, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make({c.state});
        const double t0 = clock_.ms() + 1;
        std::vector<std::pair<double, std::function<void()>>> at = {{t0, press(key_)}, {t0 + c.release, release(key_)}};
        if (c.reset) {
            at.emplace_back(t0 + *c.reset, press(reset_key_));
        }
        timeline_.touches.clear();
        drive(t0 + 1000, at);
        std::vector<double> downs = timeline_.down_times();
        for (double& d : downs) {
            d -= t0;
        }
        EXPECT_EQ(downs, c.downs);
        MacroMapper::shutdown(macro_);
        drive(clock_.ms() + 2000);
    }
}

TEST_F(MacroTest, ResetKeyReleasesEverythingAndReturnsToTheFirstState) {
    make({state({tap(10, 10, 10)}, {key("KEYCODE_W", ShortcutAction::Down)}, MacroLoopType::Release,
                {tap(30, 30, 1000)}),
          state({tap(20, 20, 10)})});
    drive(700, {{0, press(key_)}, {100, release(key_)}, {500, press(reset_key_)}, {600, press(key_)}});
    EXPECT_EQ(timeline_.touches, (std::vector<Touch>{{0, true, 100, 100},
                                                     {10, false, 100, 100},
                                                     {100, true, 300, 300},
                                                     {500, false, 300, 300},
                                                     {600, true, 100, 100},
                                                     {610, false, 100, 100}}));
    EXPECT_EQ(keys_, (std::vector<SentKey>{{100, "KEYCODE_W", true}, {500, "KEYCODE_W", false}}));
}

TEST_F(MacroTest, ResetCommandDropsTheOtherRuns) {
    struct Case {
        std::optional<double> release;  // a release sequence waiting when the reset comes
        std::size_t state_after;
    };
    for (const Case& c : {Case{std::nullopt, 0}, Case{10, 1}}) {
        make({state({delay(100), reset_command(), tap(10, 10, 10)}, {delay(500)}), state({}), state({})});
        std::vector<std::pair<double, std::function<void()>>> at = {{clock_.ms(), press(key_)}};
        if (c.release) {
            at.emplace_back(clock_.ms() + *c.release, release(key_));
        }
        timeline_.touches.clear();
        drive(clock_.ms() + 1000, at);
        EXPECT_TRUE(timeline_.touches.empty());  // the rest of the press sequence is not played
        EXPECT_EQ(state_index(), c.state_after);
    }
}

TEST_F(MacroTest, SceneSwitchesOnceTheSequenceEnds) {
    make({state({scene("first"), tap(10, 10, 50), scene("second")})});
    drive(49, {{0, press(key_)}});
    EXPECT_TRUE(scenes_.empty());
    drive(60);
    EXPECT_EQ(scenes_, (std::vector<std::string>{"second"}));
}

TEST_F(MacroTest, DelaysAreClamped) {
    struct Case {
        double delay;
        double waited;
    };
    const std::vector<Case> cases = {{5, 10},    {0, 10},        {-3, 10},
                                     {300, 300}, {20000, 10000}, {std::numeric_limits<double>::quiet_NaN(), 10}};
    for (const Case& c : cases) {
        make({state({delay(c.delay), tap(10, 10, 1)})});
        const double t0 = clock_.ms() + 1;
        timeline_.touches.clear();
        drive(t0 + 10'100, {{t0, press(key_)}});
        ASSERT_FALSE(timeline_.touches.empty()) << c.delay;
        EXPECT_EQ(timeline_.touches.front().at - t0, c.waited) << c.delay;
    }
}

TEST_F(MacroTest, DownAndUpHoldsItsKeyFor30Ms) {
    enum class Aiming : std::uint8_t { none, off, on };
    struct Case {
        const char* name;
        std::string key;
        Aiming aiming;
        std::vector<SentKey> keys;
        std::vector<Touch> touches;
    };
    const std::vector<Case> cases = {
        {"keyboard key", "KEYCODE_W", Aiming::off, {{0, "KEYCODE_W", true}, {30, "KEYCODE_W", false}}, {}},
        {"primary without aiming mapping",
         "BUTTON_PRIMARY",
         Aiming::none,
         {{0, "BUTTON_PRIMARY", true}, {30, "BUTTON_PRIMARY", false}},
         {}},
        {"primary while aiming",
         "BUTTON_PRIMARY",
         Aiming::on,
         {{0, "BUTTON_PRIMARY", true}, {30, "BUTTON_PRIMARY", false}},
         {}},
        // Taps at the pointer without random offset and lifts where the pointer is then.
        {"primary while not aiming", "BUTTON_PRIMARY", Aiming::off, {}, {{0, true, 500, 500}, {30, false, 300, 400}}},
    };
    for (const Case& c : cases) {
        MacroRig fresh;
        fresh.context_.hooks->aiming_active.empty();
        *fresh.context_.random_offset->try_borrow() = {5.0, true};
        if (c.aiming != Aiming::none) {
            const bool on = c.aiming == Aiming::on;
            fresh.context_.hooks->aiming_active.install([on] { return on; });
        }
        fresh.make({state({key(c.key, ShortcutAction::DownAndUp)})});
        fresh.drive(100, {{0, fresh.press(fresh.key_)},
                          {10, [&fresh] { *fresh.context_.pointer->try_borrow() = {30, 40}; }}});
        EXPECT_EQ(fresh.keys_, c.keys) << c.name;
        EXPECT_EQ(fresh.timeline_.touches, c.touches) << c.name;
        EXPECT_TRUE(fresh.macro_->try_borrow()->held_keys().empty()) << c.name;
    }
}

TEST_F(MacroTest, ShortcutAndOtherCommands) {
    struct Case {
        const char* name;
        Commands commands;
        std::vector<SentKey> keys;
        std::vector<double> downs;
        std::vector<double> ups;
    };
    const std::string primary = "BUTTON_PRIMARY";
    const std::vector<Case> cases = {
        {"empty key name is skipped", {key("", ShortcutAction::DownAndUp), tap(10, 10, 5)}, {}, {0}, {5}},
        {"long press of another key",
         {key("KEYCODE_W", ShortcutAction::Down), delay(1000), key("KEYCODE_W", ShortcutAction::Up)},
         {{0, "KEYCODE_W", true}, {1000, "KEYCODE_W", false}},
         {},
         {}},
        {"unknown command does not delay", {tap(10, 10, 5), MacroCommand{}, tap(20, 20, 5)}, {}, {0, 5}, {5, 10}},
        // The second pointer press lifts the first contact before it puts its own down; the
        // reset key lifts the second and sends the releases of both presses it still holds.
        {"two pointer presses while not aiming",
         {key(primary, ShortcutAction::Down), key(primary, ShortcutAction::Down)},
         {{1050, primary, false}, {1050, primary, false}},
         {0, 0},
         {0, 1050}},
    };
    for (const Case& c : cases) {
        MacroRig rig;
        rig.context_.hooks->aiming_active.install([] { return false; });
        rig.make({state(c.commands)});
        rig.drive(1100, {{0, rig.press(rig.key_)}, {1050, rig.press(rig.reset_key_)}});
        EXPECT_EQ(rig.keys_, c.keys) << c.name;
        std::vector<double> ups;
        for (const Touch& t : rig.timeline_.touches) {
            if (!t.tip) {
                ups.push_back(t.at);
            }
        }
        EXPECT_EQ(rig.timeline_.down_times(), c.downs) << c.name;
        EXPECT_EQ(ups, c.ups) << c.name;
    }
}

TEST_F(MacroTest, AimingAndRecoilCommandsCallTheirHooks) {
    std::vector<std::pair<bool, std::optional<context::PixelPoint>>> aiming;
    std::vector<std::int32_t> levels;
    context_.hooks->set_aiming_mode.install(
        [&aiming](bool on, std::optional<context::PixelPoint> at) { aiming.emplace_back(on, at); });
    context_.hooks->set_recoil_level.install([&levels](std::int32_t level) { levels.push_back(level); });
    MacroCommand off{profile::AimingModeCommand{profile::MacroAimingType::Off, {20, 30}}};
    MacroCommand on{profile::AimingModeCommand{profile::MacroAimingType::On, {20, 30}}};
    make({state({on, off, recoil(3), recoil(-1)})});
    drive(0, {{0, press(key_)}});
    EXPECT_EQ(aiming, (std::vector<std::pair<bool, std::optional<context::PixelPoint>>>{
                          {true, std::nullopt}, {false, context::PixelPoint{20, 30}}}));
    EXPECT_EQ(levels, (std::vector<std::int32_t>{3, -1}));

    // Without the hooks (no aiming or recoil mapping) the same commands do nothing.
    context_.hooks->set_aiming_mode.empty();
    context_.hooks->set_recoil_level.empty();
    drive(10, {{10, press(key_)}});
    EXPECT_EQ(aiming.size(), 2U);
    EXPECT_EQ(levels.size(), 2U);
}

TEST_F(MacroTest, ZeroWaitLoopWithoutIntervalRunsOncePerMillisecond) {
    struct Case {
        const char* name;
        Commands loop;
        std::function<std::size_t(const MacroRig&)> rounds;
    };
    const std::vector<Case> cases = {
        {"recoil command", {recoil(1)}, [](const MacroRig& t) { return static_cast<std::size_t>(t.recoil_calls_); }},
        {"zero-length tap", {tap(10, 10, 0)}, [](const MacroRig& t) { return t.timeline_.down_times().size(); }},
        {"key press and release",
         {key("KEYCODE_W", ShortcutAction::Down), key("KEYCODE_W", ShortcutAction::Up)},
         [](const MacroRig& t) { return t.keys_.size() / 2; }},
    };
    for (const Case& c : cases) {
        MacroRig fresh;
        fresh.make({state({}, {}, MacroLoopType::Hold, c.loop, 0)});
        fresh.drive(0, {{0, fresh.press(fresh.key_)}});
        EXPECT_EQ(c.rounds(fresh), 1U) << c.name;
        fresh.drive(5);
        EXPECT_EQ(c.rounds(fresh), 6U) << c.name;
        EXPECT_LE(fresh.clock_.rt->timer_count(), 1U) << c.name;
    }
}

TEST_F(MacroTest, RestartingALoopKeepsOneChainOfRounds) {
    struct Case {
        Commands loop;
        double restart;
        int calls;  // by 500 ms
    };
    const std::vector<Case> cases = {
        {{recoil(1)}, 60, 6},             // rounds at 10, then 60, 160, 260, 360, 460
        {{delay(50), recoil(1)}, 30, 4},  // the round under way ends at 60; then 80, 230, 380
    };
    for (const Case& c : cases) {
        MacroRig rig;
        rig.make({state({}, {}, MacroLoopType::Release, c.loop, 100)});
        rig.drive(500, {{0, rig.press(rig.key_)},
                        {10, rig.release(rig.key_)},
                        {c.restart - 10, rig.press(rig.key_)},
                        {c.restart, rig.release(rig.key_)}});
        EXPECT_EQ(rig.recoil_calls_, c.calls) << c.restart;
    }
}

TEST_F(MacroTest, SecondPressWhileThePressSequencePlaysIsIgnored) {
    make({state({tap(10, 10, 50), delay(100), tap(10, 10, 50)})});
    drive(400, {{0, press(key_)}, {10, release(key_)}, {20, press(key_)}, {30, release(key_)}, {300, press(key_)}});
    EXPECT_EQ(timeline_.down_times(), (std::vector<double>{0, 150, 300}));
}

TEST_F(MacroTest, PrimaryButtonMacroWaitsForAiming) {
    context_.hooks->aiming_active.install([] { return false; });
    make({state({tap(10, 10, 5)})}, "BUTTON_PRIMARY");
    drive(50, {{0, press({"BUTTON_PRIMARY", "", false})}});
    EXPECT_TRUE(timeline_.touches.empty());
}

TEST_F(MacroTest, KeySentToItsOwnResetIsReleasedAtOnce) {
    make({state({key("KEYCODE_R", ShortcutAction::DownAndUp), tap(10, 10, 5)})});
    engine_route_ = [this](const rt::KeyEvent& event, bool down) {
        if (down) {
            MacroMapper::on_key_down(macro_, event);
        } else {
            MacroMapper::on_key_up(macro_, event);
        }
    };
    drive(100, {{0, press(key_)}});
    EXPECT_EQ(keys_, (std::vector<SentKey>{{0, "KEYCODE_R", true}, {0, "KEYCODE_R", false}}));
    EXPECT_TRUE(macro_->try_borrow()->held_keys().empty());
    EXPECT_TRUE(timeline_.touches.empty());
}

// A macro still held by someone else when its key press returns cannot list the key as held,
// so nothing would ever release it: it is released at once, and the reset later has nothing
// left to release.
TEST_F(MacroTest, KeyPressedWhileTheMacroIsBusyIsReleasedAtOnce) {
    for (const ShortcutAction action : {ShortcutAction::Down, ShortcutAction::DownAndUp}) {
        MacroRig rig;
        MacroCell::Borrow busy;
        rig.engine_route_ = [&rig, &busy](const rt::KeyEvent&, bool down) {
            if (down) {
                busy = rig.macro_->try_borrow();
            }
        };
        rig.make({state({key("KEYCODE_W", action)})});
        rig.drive(200, {{0, rig.press(rig.key_)}, {10, [&busy] { busy = {}; }}, {100, rig.press(rig.reset_key_)}});
        EXPECT_EQ(rig.keys_, (std::vector<SentKey>{{0, "KEYCODE_W", true}, {0, "KEYCODE_W", false}}))
            << static_cast<int>(action);
        EXPECT_TRUE(rig.macro_->try_borrow()->held_keys().empty());
    }
}

// A tap's lift or a key's release that falls due while the macro is busy is not dropped: it
// follows as soon as the macro is free, once, and the reset later finds nothing held.
TEST_F(MacroTest, ReleaseFallingDueWhileTheMacroIsBusyFollowsWhenItIsFree) {
    struct Case {
        const char* name;
        MacroCommand command;
        std::vector<SentKey> keys;
        std::vector<Touch> touches;
    };
    const std::vector<Case> cases = {
        {"tap", tap(10, 10, 50), {}, {{0, true, 100, 100}, {61, false, 100, 100}}},
        {"key down and up",
         key("KEYCODE_W", ShortcutAction::DownAndUp),
         {{0, "KEYCODE_W", true}, {61, "KEYCODE_W", false}},
         {}},
    };
    for (const Case& c : cases) {
        MacroRig rig;
        MacroCell::Borrow busy;
        rig.make({state({c.command})});
        rig.drive(200, {{0, rig.press(rig.key_)},
                        {20, [&] { busy = rig.macro_->try_borrow(); }},
                        {60, [&busy] { busy = {}; }},
                        {100, rig.press(rig.reset_key_)}});
        EXPECT_EQ(rig.keys_, c.keys) << c.name;
        EXPECT_EQ(rig.timeline_.touches, c.touches) << c.name;
        EXPECT_EQ(rig.macro_->try_borrow()->suspended_count(), 0U) << c.name;
    }
}

TEST_F(MacroTest, ShutDownMacroIgnoresKeysAndAbandonsRuns) {
    make({state({delay(100), tap(10, 10, 5), scene("later")})});
    drive(50, {{0, press(key_)}});
    MacroMapper::shutdown(macro_);
    drive(300, {{200, press(key_)}});
    EXPECT_TRUE(timeline_.touches.empty());
    EXPECT_TRUE(scenes_.empty());
    EXPECT_EQ(macro_->try_borrow()->suspended_count(), 0U);
}

}  // namespace
}  // namespace vokta::runtime_engine::mappers
