#include "desktop/runtime_engine/mappers/aiming.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/runtime_engine/context/testing/context_fixture.hpp"
#include "desktop/runtime_engine/mappers/dispatch.hpp"
#include "desktop/runtime_engine/mappers/testing/numbers.hpp"

namespace vokta::runtime_engine::mappers {
namespace {

using testing::inf;
using testing::nan;

using context::FreeLookParams;
using context::PixelPoint;
using context::RecoilParams;
using profile::RecenterMode;

constexpr std::uint64_t owner = 7;
const PixelPoint centre{540, 960};

// Centre (540, 960) on 1080 x 1920, boundary circle of 216 px when on.
profile::AimingMapping aiming(RecenterMode mode = RecenterMode::Default, double delay = 0, bool boundary = true) {
    profile::AimingMapping mapping;
    mapping.position = {50, 50};
    mapping.radius = 20;
    mapping.has_boundary = boundary;
    mapping.sensitivity = {1, 1};
    mapping.recenter_mode = mode;
    mapping.recenter_delay = delay;
    return mapping;
}

// A free look area centred at (270, 960) without a boundary.
FreeLookParams look_left(double sensitivity, double enter_delay = 0, double exit_delay = 0) {
    FreeLookParams look;
    look.centre = {270, 960};
    look.sensitivity = {sensitivity, sensitivity};
    look.radius_px = unbounded_radius_px;
    look.enter_delay = enter_delay;
    look.exit_delay = exit_delay;
    return look;
}

struct Contact {
    std::size_t slot;
    double x;  // pixels
    double y;
};

class AimingTest : public ::testing::Test {
protected:
    AimingTest() {
        if (auto table = context_.fingers->try_borrow()) {
            table->register_owner(owner, fingers::SlotPolicy::pinned);
            table->pin_pair(owner);
        }
        context_.hooks->aiming_state_changed.install([this](bool on) { states_.push_back(on); });
        context_.hooks->pointer_parked.install([this](double x, double y) { parks_.push_back({x, y}); });
        context_.hooks->ruzadi_pointer.install([this](bool on, double, double) { pointer_takes_.push_back(on); });
    }

    std::shared_ptr<AimingCell> make(const profile::AimingMapping& mapping = aiming()) {
        return AimingMapper::create(mapping, context_, owner);
    }
    static AimingCell::Borrow use(const std::shared_ptr<AimingCell>& cell) { return cell->try_borrow(); }
    // Times are offsets from the start of the current case; each case starts 10 s after the last.
    void run(double offset) { clock_.run_to(base_ + offset); }
    void next_case() { base_ += 10000; }
    void move(const std::shared_ptr<AimingCell>& cell, double offset, double dx, double dy = 0) {
        run(offset);
        use(cell)->on_motion(dx, dy);
    }
    // Active, its contact placed at the centre by a motion at offset 0.
    std::shared_ptr<AimingCell> aiming_at_centre(const profile::AimingMapping& mapping = aiming()) {
        auto cell = make(mapping);
        use(cell)->activate();
        move(cell, 0, 0);
        return cell;
    }
    [[nodiscard]] std::vector<Contact> contacts() const {
        std::vector<Contact> out;
        auto table = context_.fingers->try_borrow();
        for (std::size_t i = 0; i < fingers::slot_count; ++i) {
            const fingers::FingerSlot& slot = table->slot(i);
            if (slot.down && slot.position) {
                out.push_back({i, slot.position->x * 1080 / 100, slot.position->y * 1920 / 100});
            }
        }
        return out;
    }
    void expect_contacts(const std::vector<Contact>& want, const std::string& label) const {
        const std::vector<Contact> got = contacts();
        ASSERT_EQ(got.size(), want.size()) << label;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].slot, want[i].slot) << label;
            EXPECT_NEAR(got[i].x, want[i].x, 1e-6) << label;
            EXPECT_NEAR(got[i].y, want[i].y, 1e-6) << label;
        }
    }

    context::testing::EngineClock clock_;
    context::MapperContext context_ = context::testing::make_context(clock_);
    std::vector<bool> states_;
    std::vector<PixelPoint> parks_;
    std::vector<bool> pointer_takes_;
    double base_ = 10000;
};

TEST_F(AimingTest, MotionMovesByTheSensitivityAndNonFiniteFactorsCountAsOne) {
    struct Case {
        PixelPoint sensitivity;
        double dx, dy;
        PixelPoint want;
        bool placed;
    };
    const std::vector<Case> cases = {
        {{1.5, 1.5}, 10, -4, {555, 954}, true},
        {{nan, 2}, 10, -4, {550, 952}, true},
        {{inf, -inf}, 10, -4, {550, 956}, true},
        {{1, 1}, nan, 5, centre, false},  // no contact for a motion without a direction
        {{1, 1}, 3, inf, centre, false},
    };
    for (const Case& c : cases) {
        clock_.sink->clear_calls();
        profile::AimingMapping mapping = aiming();
        mapping.sensitivity = {c.sensitivity.x, c.sensitivity.y};
        auto cell = make(mapping);
        use(cell)->activate();
        move(cell, 0, c.dx, c.dy);
        const std::string label = std::to_string(c.sensitivity.x) + "," + std::to_string(c.dx);
        EXPECT_EQ(use(cell)->position(), c.want) << label;
        EXPECT_EQ(use(cell)->placed(), c.placed) << label;
        if (c.placed) {
            expect_contacts({{0, c.want.x, c.want.y}}, label);
        } else {
            expect_contacts({}, label);
        }
        use(cell)->shutdown();
        next_case();
    }
}

TEST_F(AimingTest, SmallMotionsAccumulateAndSendOnlyWhenTheReportChanges) {
    auto cell = aiming_at_centre();
    std::vector<std::size_t> counts;
    for (int i = 0; i < 4; ++i) {
        move(cell, 1 + i, 0.01);
        counts.push_back(clock_.sink->touch_reports().size());
    }
    // 540.01..540.03 px round to the report's 16384 like the centre; 540.04 to 16385.
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 1, 1, 2}));
    EXPECT_NEAR(use(cell)->position().x, 540.04, 1e-9);
}

TEST_F(AimingTest, RecentreModes) {
    struct Step {
        double at;
        std::optional<double> dx;  // none: only the clock moves
        std::vector<Contact> want;
        double position_x;
    };
    struct Case {
        std::string name;
        profile::AimingMapping mapping;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"default, no delay: lifts at the crossing and re-places on the other slot at once",
         aiming(RecenterMode::Default, 0),
         {{1, 300, {{1, 540, 960}}, 540}, {2, 10, {{1, 550, 960}}, 550}}},
        {"default with delay: lifted, motion ignored until the re-place",
         aiming(RecenterMode::Default, 50),
         {{1, 300, {}, 840}, {20, 10, {}, 840}, {51, {}, {{1, 540, 960}}, 540}, {52, 10, {{1, 550, 960}}, 550}}},
        {"legacy: rests 24 ms at the crossing, down again the delay after the crossing",
         aiming(RecenterMode::Legacy, 100),
         {{1, 300, {{0, 840, 960}}, 840},
          {10, 10, {{0, 840, 960}}, 840},
          {25, {}, {}, 840},
          {100, {}, {}, 840},
          {101, {}, {{0, 540, 960}}, 540}}},
        {"legacy with a delay under 24 ms re-places right after the lift",
         aiming(RecenterMode::Legacy, 0),
         {{1, 300, {{0, 840, 960}}, 840}, {25, {}, {{0, 540, 960}}, 540}}},
        {"nonstop: second contact at the centre, the first lifts at the next motion",
         aiming(RecenterMode::Nonstop),
         {{1, 300, {{0, 840, 960}, {1, 540, 960}}, 540},
          {2, 10, {{1, 550, 960}}, 550},
          {3, -400, {{0, 540, 960}, {1, 150, 960}}, 540}}},
        {"stop: slides along the circle 2 px inside the boundary",
         aiming(RecenterMode::Stop),
         {{1, 300, {{0, 754, 960}}, 754}, {2, -100, {{0, 654, 960}}, 654}}},
        {"no boundary: never recentred; the sent point is clamped to the screen",
         aiming(RecenterMode::Default, 0, false),
         {{1, 600, {{0, 1080, 960}}, 1140}, {2, -100, {{0, 1040, 960}}, 1040}}},
    };
    for (const Case& c : cases) {
        auto cell = aiming_at_centre(c.mapping);
        for (const Step& step : c.steps) {
            run(step.at);
            if (step.dx) {
                use(cell)->on_motion(*step.dx, 0);
            }
            const std::string label = c.name + " @" + std::to_string(step.at);
            expect_contacts(step.want, label);
            EXPECT_EQ(use(cell)->position().x, step.position_x) << label;
        }
        use(cell)->shutdown();
        next_case();
    }
}

// On the tall 1080 x 1920 screen the side margins sit at 1060 px across and the bottom one at
// 1900 px down; a boundary circle wider than the screen leaves the margins alone to decide.
TEST_F(AimingTest, EachScreenMarginFollowsItsOwnSide) {
    struct Step {
        double dx, dy;
        std::vector<Contact> want;
        PixelPoint position;
    };
    struct Case {
        std::string name;
        RecenterMode mode;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"default, down: aims on far below 1060 px, recentres past the bottom margin",
         RecenterMode::Default,
         {{0, 200, {{0, 540, 1160}}, {540, 1160}},
          {0, 730, {{0, 540, 1890}}, {540, 1890}},
          {0, 15, {{1, 540, 960}}, {540, 960}}}},
        {"stop, down: held at the bottom margin, not at 1060 px",
         RecenterMode::Stop,
         {{0, 200, {{0, 540, 1160}}, {540, 1160}}, {0, 745, {{0, 540, 1900}}, {540, 1900}}}},
        {"default, right: recentres past the side margin",
         RecenterMode::Default,
         {{510, 0, {{0, 1050, 960}}, {1050, 960}}, {15, 0, {{1, 540, 960}}, {540, 960}}}},
        {"stop, right: held at the side margin", RecenterMode::Stop, {{530, 0, {{0, 1060, 960}}, {1060, 960}}}},
    };
    for (const Case& c : cases) {
        profile::AimingMapping mapping = aiming(c.mode);
        mapping.radius = 100;  // 1080 px
        auto cell = aiming_at_centre(mapping);
        double at = 0;
        for (const Step& step : c.steps) {
            move(cell, ++at, step.dx, step.dy);
            const std::string label = c.name + " #" + std::to_string(static_cast<int>(at));
            expect_contacts(step.want, label);
            EXPECT_EQ(use(cell)->position().x, step.position.x) << label;
            EXPECT_EQ(use(cell)->position().y, step.position.y) << label;
        }
        use(cell)->shutdown();
        next_case();
    }
}

TEST_F(AimingTest, DefaultRecentreMovesLiftsAndPlacesInOneCall) {
    auto cell = aiming_at_centre();
    clock_.sink->clear_calls();
    move(cell, 1, 300);
    using context::testing::touch;
    // 840 px of 1080 is 25485 of 32767.
    EXPECT_EQ(clock_.sink->touch_reports(),
              (std::vector<context::testing::Bytes>{touch(true, 0, 25485, 16384, 1), touch(false, 0, 25485, 16384, 0),
                                                    touch(true, 1, 16384, 16384, 1)}));
}

TEST_F(AimingTest, AutoReleaseLiftsAfterTheLastMotionAndTheNextMotionPlacesAgain) {
    profile::AimingMapping mapping = aiming();
    mapping.auto_release = true;
    mapping.auto_release_delay = 200;
    auto cell = aiming_at_centre(mapping);
    move(cell, 10, 5);   // arms the release for 210
    move(cell, 100, 5);  // and again, for 300
    run(299);
    expect_contacts({{0, 550, 960}}, "before");
    run(300);
    expect_contacts({}, "released");
    EXPECT_TRUE(use(cell)->active());
    EXPECT_FALSE(use(cell)->placed());
    move(cell, 400, 5);
    expect_contacts({{0, 545, 960}}, "placed again at the centre");
}

TEST_F(AimingTest, MotionSoonAfterDeactivationIsIgnored) {
    struct Case {
        double after;
        bool placed;
    };
    for (const Case& c : {Case{0, false}, Case{9.5, false}, Case{10, true}, Case{40, true}}) {
        auto cell = aiming_at_centre();
        run(1000);
        use(cell)->deactivate();
        use(cell)->activate();
        move(cell, 1000 + c.after, 5);
        EXPECT_EQ(use(cell)->placed(), c.placed) << c.after;
        use(cell)->shutdown();
        next_case();
    }
}

TEST_F(AimingTest, KeyReleaseTogglesAndDeactivationParksThePointer) {
    auto cell = make();
    const rt::KeyEvent key{"KEYCODE_CTRL_LEFT", "", false};
    dispatch_key_down(MapperHandle{cell}, key);
    EXPECT_FALSE(use(cell)->active());
    dispatch_key_up(MapperHandle{cell}, key);
    EXPECT_TRUE(use(cell)->active());
    move(cell, 0, 5);
    dispatch_key_up(MapperHandle{cell}, key);
    EXPECT_FALSE(use(cell)->active());
    expect_contacts({}, "lifted");
    use(cell)->activate();
    use(cell)->deactivate(PixelPoint{20, 70});
    use(cell)->deactivate();  // already off: nothing
    EXPECT_EQ(states_, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(pointer_takes_, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(parks_, (std::vector<PixelPoint>{{50, 50}, {20, 70}}));

    dispatch_shutdown(MapperHandle{cell});
    dispatch_key_up(MapperHandle{cell}, key);
    EXPECT_FALSE(use(cell)->active());
    EXPECT_EQ(states_.size(), 4U);
}

TEST_F(AimingTest, ResetKeepsAimingOnAndShutdownEndsIt) {
    auto cell = aiming_at_centre();
    use(cell)->begin_free_look(look_left(2));
    run(15);
    use(cell)->reset();
    EXPECT_TRUE(use(cell)->active());
    EXPECT_FALSE(use(cell)->in_free_look());
    expect_contacts({}, "reset lifts");
    move(cell, 20, 10);
    expect_contacts({{0, 550, 960}}, "aiming area again");

    use(cell)->shutdown();
    expect_contacts({}, "shut down");
    move(cell, 30, 10);
    expect_contacts({}, "motion after shutdown");
}

TEST_F(AimingTest, PendingTimersOfADroppedMapperDoNothing) {
    auto cell = aiming_at_centre(aiming(RecenterMode::Default, 50));
    move(cell, 1, 300);
    use(cell)->set_recoil(RecoilParams{false, {1, 1}, 5, 10, false});
    cell.reset();
    run(100);
    expect_contacts({}, "nothing re-placed");
}

// A free look key: the contact lifts at once, and goes down 15 ms plus the enter or exit delay
// later at the centre of the other area.
TEST_F(AimingTest, FreeLookSwitchesAreasAfterItsDelays) {
    struct Case {
        double enter, exit;
        double want_enter_ms, want_exit_ms;
    };
    for (const Case& c : {Case{0, 100, 15, 115}, Case{30, 0, 45, 15}}) {
        auto cell = aiming_at_centre();
        const FreeLookParams look = look_left(2, c.enter, c.exit);
        const auto time_to_place = [&](double from, const std::string& label) {
            expect_contacts({}, label + ": lifted at once");
            use(cell)->on_motion(50, 0);  // ignored while switching
            for (double t = from + 1; t <= from + 200; t += 1) {
                run(t);
                if (!contacts().empty()) {
                    return t - from;
                }
            }
            return -1.0;
        };
        run(1000);
        use(cell)->begin_free_look(look);
        EXPECT_EQ(time_to_place(1000, "enter"), c.want_enter_ms) << c.enter;
        expect_contacts({{0, 270, 960}}, "free look centre");
        move(cell, 1300, 10);
        expect_contacts({{0, 290, 960}}, "free look sensitivity");

        use(cell)->end_free_look(look);
        EXPECT_EQ(time_to_place(1300, "exit"), c.want_exit_ms) << c.exit;
        move(cell, 1600, 10);
        expect_contacts({{0, 550, 960}}, "aiming sensitivity");
        use(cell)->shutdown();
        next_case();
    }
}

TEST_F(AimingTest, DeactivatingDuringAFreeLookSwitchLeavesMotionWorking) {
    auto cell = aiming_at_centre();
    use(cell)->begin_free_look(look_left(1));
    run(5);
    use(cell)->deactivate();
    use(cell)->activate();
    run(100);
    move(cell, 100, 10);
    EXPECT_FALSE(use(cell)->switching());
    expect_contacts({{0, 280, 960}}, "placed by motion");
}

TEST_F(AimingTest, RecoilPullsDownEveryPeriodAndShakesSideways) {
    auto cell = aiming_at_centre();
    run(1000);
    use(cell)->set_recoil(RecoilParams{false, {1, 1}, 5, 10, true});
    // Offsets 0, +1, 0, -1 in turn, each relative to the position before the step.
    const std::vector<PixelPoint> want = {{540, 965}, {541, 970}, {541, 975}, {540, 980}, {540, 985}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        run(1000 + 10.0 * static_cast<double>(i));
        EXPECT_EQ(use(cell)->position(), want[i]) << i;
    }
    expect_contacts({{0, 540, 985}}, "pulled contact");
    use(cell)->stop_recoil();
    run(1100);
    EXPECT_EQ(use(cell)->position(), (PixelPoint{540, 985}));
    EXPECT_FALSE(use(cell)->recoil_running());
}

TEST_F(AimingTest, RecoilBeforeTheFirstMotionPlacesAtTheCentreWithoutStrength) {
    auto cell = make();
    use(cell)->activate();
    run(0);
    use(cell)->set_recoil(RecoilParams{false, {1, 1}, 5, 10, false});
    expect_contacts({{0, 540, 960}}, "first step");
    run(10);
    expect_contacts({{0, 540, 965}}, "second step");
}

// A strength of 0 stops the drift; one that is not finite is taken the same way rather than
// pulling the contact to NaN.
TEST_F(AimingTest, RecoilWithoutAUsableStrengthStops) {
    for (const double strength : {0.0, nan, inf}) {
        auto cell = aiming_at_centre();
        use(cell)->set_recoil(RecoilParams{false, {1, 1}, 5, 10, false});
        run(10);
        use(cell)->set_recoil(RecoilParams{false, {1, 1}, strength, 10, false});
        run(100);
        EXPECT_EQ(use(cell)->position(), (PixelPoint{540, 970})) << strength;
        EXPECT_FALSE(use(cell)->recoil_running()) << strength;
        use(cell)->shutdown();
        next_case();
    }
}

TEST_F(AimingTest, RecoilSensitivityOverrideLastsWhileItRuns) {
    profile::AimingMapping mapping = aiming();
    mapping.sensitivity = {1.5, 1.5};
    mapping.auto_release = true;
    mapping.auto_release_delay = 50;
    auto cell = aiming_at_centre(mapping);
    run(1);
    use(cell)->set_recoil(RecoilParams{true, {3, nan}, 1, 1000, false});
    EXPECT_EQ(use(cell)->sensitivity().x, 3);
    move(cell, 2, 10, 10);
    EXPECT_EQ(use(cell)->position(), (PixelPoint{570, 971}));
    // Motion while recoil runs does not arm the auto release.
    run(500);
    EXPECT_TRUE(use(cell)->placed());
    use(cell)->stop_recoil();
    EXPECT_EQ(use(cell)->sensitivity(), (PixelPoint{1.5, 1.5}));
    move(cell, 600, 2);
    run(660);
    EXPECT_FALSE(use(cell)->placed());
}

// Recoil that starts while a recentre waits leaves the recentre running, so the contact comes
// back and the motion after it is not ignored.
TEST_F(AimingTest, RecoilDuringARecentreDoesNotFreezeAiming) {
    struct Case {
        RecenterMode mode;
        double delay;
        double settled_at;
        std::size_t slot;  // Default avoids the slot it lifted
    };
    for (const Case& c : {Case{RecenterMode::Default, 50, 51, 1}, Case{RecenterMode::Legacy, 100, 101, 0},
                          Case{RecenterMode::Legacy, 0, 25, 0}}) {
        const std::string label = std::to_string(static_cast<int>(c.mode)) + "/" + std::to_string(c.delay);
        auto cell = aiming_at_centre(aiming(c.mode, c.delay));
        move(cell, 1, 300);
        run(10);
        use(cell)->set_recoil(RecoilParams{false, {1, 1}, 4, 1000, false});
        for (double t = 11; t <= c.settled_at; t += 1) {
            run(t);
        }
        EXPECT_FALSE(use(cell)->recentring()) << label;
        expect_contacts({{c.slot, 540, 960}}, label);
        move(cell, c.settled_at + 1, 10);
        expect_contacts({{c.slot, 550, 960}}, label + " moves");
        use(cell)->shutdown();
        next_case();
    }
}

TEST_F(AimingTest, RecoilWaitsOutAFreeLookSwitch) {
    auto cell = aiming_at_centre();
    run(10);
    use(cell)->begin_free_look(look_left(1));
    use(cell)->set_recoil(RecoilParams{false, {1, 1}, 4, 10, false});
    run(20);
    expect_contacts({}, "between areas");
    run(25);
    expect_contacts({{0, 270, 960}}, "placed by the switch");
    run(30);
    expect_contacts({{0, 270, 964}}, "then pulled");
}

}  // namespace
}  // namespace vokta::runtime_engine::mappers
