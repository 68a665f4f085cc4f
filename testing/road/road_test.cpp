// The road of one input event, end to end: the real program boots inside the emulated phone's
// test bed, the Play panel starts a session, loads the profile and opens the mapping window, and
// keys and mouse motion injected with XTest must reach the phone as the touches the profile asks
// for; focus loss, closing the mapping window and stopping the session leave no contact down.
// The program boots once for the suite; the scenarios run in order on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "testing/hid_reports/contact_tracker.hpp"
#include "testing/hid_reports/hid_reports.hpp"
#include "testing/road/road.hpp"
#include "testing/road/road_profile.hpp"
#include "testing/tree_path.hpp"

namespace vokta::testing::road {
namespace {

using namespace std::chrono_literals;
using hid_reports::ContactPath;
using hid_reports::ReportPoint;

constexpr std::uint16_t kKeyboardId = 1;
constexpr std::uint16_t kTouchId = 3;
// The pad's largest step across the 1080-pixel side, in report units.
constexpr int kOneStep = static_cast<int>(kPadMaxStepPx * 32767 / 1080) + 1;

std::string describe(const ContactPath& path) {
    std::string out = "contact " + std::to_string(path.contact) + (path.lifted ? " lifted:" : " down:");
    for (const ReportPoint& p : path.points) out += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return out;
}

// The touch reports the phone has had since the session registered its touch screen, folded.
class Touches {
public:
    void reset() {
        fed_ = 0;
        tracker_ = {};
    }
    void update(const emulated_phone::EmulatedPhone& phone) {
        for (const auto& event : phone.hid_events(kTouchId, fed_)) {
            ++fed_;
            if (const auto point = hid_reports::decode_touch(event.report)) {
                tracker_.feed(*point);
            } else {
                ++malformed_;
            }
        }
    }
    const hid_reports::ContactTracker& tracker() const { return tracker_; }
    std::size_t malformed() const { return malformed_; }
    std::string summary() const {
        std::string out;
        for (const ContactPath& path : tracker_.paths()) out += describe(path) + "\n";
        return out;
    }

private:
    std::size_t fed_ = 0;
    std::size_t malformed_ = 0;
    hid_reports::ContactTracker tracker_;
};

class RoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { boot_for_suite(vokta::testing::tree_path(VOKTA_EXE), road_, boot_failure_); }
    static void TearDownTestSuite() {
        delete road_;
        road_ = nullptr;
        delete boot_failure_;
        boot_failure_ = nullptr;
    }

    void SetUp() override {
        if (road_ == nullptr) {
            const std::string why = boot_failure_ != nullptr ? std::exchange(*boot_failure_, "see the first failure")
                                                             : "";
            FAIL() << "the program did not boot: " << why;
        }
        ASSERT_TRUE(playing_ || first_step()) << "the panel never reached Playing; see the first failure";
    }
    static bool first_step() {
        return std::string_view(::testing::UnitTest::GetInstance()->current_test_info()->name()).starts_with("Panel");
    }

    Road& road() { return *road_; }
    emulated_phone::EmulatedPhone& phone() { return road_->phone(); }
    std::chrono::milliseconds effect_timeout() const { return road_->spec().step_timeout; }

    // Waits until the folded touches satisfy `done`.
    template <class Done>
    bool touches_until(Done done) {
        return eventually(
            [&] {
                touches_.update(phone());
                return done(touches_.tracker());
            },
            effect_timeout(), kLookAgain);
    }
    bool no_contact_down() {
        return touches_until([](const hid_reports::ContactTracker& t) { return t.down().empty(); });
    }
    // The paths that went down after the first `from`.
    std::vector<ContactPath> paths_from(std::size_t from) const {
        const auto& all = touches_.tracker().paths();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
    void key_down(const char* keysym) { road().x().key_down(road().key(keysym)); }
    void key_up(const char* keysym) { road().x().key_up(road().key(keysym)); }
    void tap(const char* keysym) { road().x().tap(road().key(keysym)); }

    // Presses `keysym` once (the engine plays the profile since play_and_probe) and holds it
    // until a new contact goes down. The key stays held.
    ::testing::AssertionResult hold_until_down(const char* keysym, std::size_t& first_new) {
        touches_.update(phone());
        first_new = touches_.tracker().paths().size();
        key_down(keysym);
        const bool down = eventually(
            [&] {
                touches_.update(phone());
                return touches_.tracker().paths().size() > first_new;
            },
            effect_timeout(), kLookAgain);
        if (down) return ::testing::AssertionSuccess();
        key_up(keysym);
        return ::testing::AssertionFailure() << "holding " << keysym << " never put a contact down\n"
                                             << road().failure("");
    }

    // Play, then the engine's own probe: once it is over, a key the test presses is taken with
    // the profile and every contact after it is that key's.
    static Step play_and_probe() {
        if (Step playing = road_->play(); !playing) return playing;
        return road_->engine_plays();
    }

    // Holds `keysym` until its contact is down, runs `step` with it held, releases it, and
    // expects the step to have left no contact down.
    template <class StepFn>
    void held_through(const char* keysym, StepFn step) {
        std::size_t first = 0;
        ASSERT_TRUE(hold_until_down(keysym, first));
        const Step done = step();
        // Still held: only the step can have lifted the contact.
        const bool lifted = done && no_contact_down();
        key_up(keysym);
        ASSERT_TRUE(done) << done.error();
        EXPECT_TRUE(lifted) << touches_.summary();
    }

    static Road* road_;
    static std::string* boot_failure_;
    static bool playing_;
    static Touches touches_;
};

Road* RoadTest::road_ = nullptr;
std::string* RoadTest::boot_failure_ = nullptr;
bool RoadTest::playing_ = false;
Touches RoadTest::touches_;

TEST_F(RoadTest, PanelStartsTheSessionLoadsTheProfileAndOpensTheMappingWindow) {
    EXPECT_EQ(road().output().find("forcing show"), std::string::npos) << "the page revealed its own window";
    const auto started = road().start_session();
    ASSERT_TRUE(started) << started.error();
    touches_.reset();
    const auto registered = phone().hid_devices();
    EXPECT_EQ(registered.at(1).descriptor_length, 63);
    EXPECT_EQ(registered.at(2).descriptor_length, 67);
    EXPECT_EQ(registered.at(3).descriptor_length, 80);
    const auto chosen = road().choose_profile();
    ASSERT_TRUE(chosen) << chosen.error();
    const auto playing = play_and_probe();
    ASSERT_TRUE(playing) << playing.error();
    playing_ = true;
}

TEST_F(RoadTest, TapKeyTouchesAtTheTapsPositionAndLifts) {
    std::size_t first = 0;
    ASSERT_TRUE(hold_until_down(keys::kTap, first));
    key_up(keys::kTap);
    ASSERT_TRUE(no_contact_down()) << touches_.summary();
    const auto paths = paths_from(first);
    ASSERT_EQ(paths.size(), 1U) << touches_.summary();
    EXPECT_EQ(paths[0].points, std::vector<ReportPoint>{on_phone(kTapAt)}) << describe(paths[0]);
    EXPECT_TRUE(paths[0].lifted);
}

TEST_F(RoadTest, HeldPadKeyMovesFromTheCentreTowardItsTargetAndLiftsOnRelease) {
    std::size_t first = 0;
    ASSERT_TRUE(hold_until_down(keys::kPadUp, first));
    // Up on the surface is toward a smaller phone x; the pad's radius is 10 % of the short side.
    const ReportPoint centre = on_phone(kPadCentre);
    const ReportPoint target = on_phone({kPadCentre.x, kPadCentre.y - kPadRadius * 1080.0 / 1920.0});
    const bool arrived = touches_until([&](const hid_reports::ContactTracker& t) {
        return t.paths().size() > first && t.paths()[first].points.back().x <= target.x + 1;
    });
    key_up(keys::kPadUp);
    ASSERT_TRUE(no_contact_down()) << touches_.summary();
    const ContactPath path = paths_from(first).at(0);
    EXPECT_TRUE(arrived) << describe(path);
    EXPECT_EQ(path.points.front(), centre) << describe(path);
    EXPECT_GT(path.points.size(), 2U) << "moves in steps, not in one jump: " << describe(path);
    for (std::size_t i = 1; i < path.points.size(); ++i) {
        EXPECT_LE(path.points[i].x, path.points[i - 1].x) << "step " << i << ": " << describe(path);
        // Each step wobbles at random by up to half its length, so across the way the contact
        // strays by less than one step.
        EXPECT_LE(std::abs(static_cast<int>(path.points[i].y) - static_cast<int>(centre.y)), kOneStep)
            << "step " << i << ": " << describe(path);
    }
    EXPECT_TRUE(path.lifted);
}

TEST_F(RoadTest, AimingContactFollowsRelativeMouseMotion) {
    touches_.update(phone());
    const std::size_t first = touches_.tracker().paths().size();
    // Right Alt alone hands the mouse to the mapping window; the aiming key then turns aiming on.
    tap(keys::kCaptureToggle);
    tap(keys::kAimingToggle);
    // Right and down on the surface: the phone's y falls and its x grows.
    bool moved = false;
    for (int burst = 0; burst < 20 && !moved; ++burst) {
        for (int i = 0; i < 5; ++i) road().x().move_by(6, 4);
        moved = eventually(
            [&] {
                touches_.update(phone());
                const auto& paths = touches_.tracker().paths();
                return paths.size() > first && paths.back().points.size() >= 4;
            },
            500ms, kLookAgain);
    }
    tap(keys::kAimingToggle);
    tap(keys::kCaptureToggle);
    ASSERT_TRUE(moved) << "aiming never followed the mouse\n" << touches_.summary() << road().failure("");
    ASSERT_TRUE(no_contact_down()) << touches_.summary();
    const ContactPath path = touches_.tracker().paths().back();
    EXPECT_EQ(path.points.front(), on_phone(kAimingAt)) << describe(path);
    // The lift may land where aiming parks, so only the moves before it count.
    const std::size_t moves = path.lifted ? path.points.size() - 1 : path.points.size();
    for (std::size_t i = 1; i < moves; ++i) {
        EXPECT_GT(path.points[i].x, path.points[i - 1].x) << "step " << i << ": " << describe(path);
        EXPECT_LT(path.points[i].y, path.points[i - 1].y) << "step " << i << ": " << describe(path);
    }
}

TEST_F(RoadTest, MacroKeyPlaysItsTouchesInOrder) {
    touches_.update(phone());
    const std::size_t first = touches_.tracker().paths().size();
    tap(keys::kMacro);
    const bool played = touches_until(
        [&](const hid_reports::ContactTracker& t) { return t.paths().size() >= first + 2 && t.down().empty(); });
    ASSERT_TRUE(played) << touches_.summary() << road().failure("");
    const auto paths = paths_from(first);
    ASSERT_EQ(paths.size(), 2U) << touches_.summary();
    EXPECT_EQ(paths[0].points, std::vector<ReportPoint>{on_phone(kMacroFirst)}) << describe(paths[0]);
    EXPECT_EQ(paths[1].points, std::vector<ReportPoint>{on_phone(kMacroSecond)}) << describe(paths[1]);
    EXPECT_TRUE(paths[0].lifted && paths[1].lifted);
}

TEST_F(RoadTest, PassthroughKeyArrivesAsAKeyboardReportAndItsRelease) {
    const std::size_t before = phone().hid_event_count(kKeyboardId);
    tap(keys::kPassthroughToggle);
    tap(keys::kPassthrough);
    // Indexes of the key's report and of the release after it among the new reports.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t pressed = none;
    std::size_t released = none;
    const bool seen = eventually(
        [&] {
            const auto events = phone().hid_events(kKeyboardId, before);
            pressed = none;
            released = none;
            for (std::size_t i = 0; i < events.size() && released == none; ++i) {
                const auto state = hid_reports::decode_keyboard(events[i].report);
                if (!state) continue;
                if (pressed == none && state->keys == std::vector<std::uint8_t>{kPassthroughUsage}) pressed = i;
                if (pressed != none && i > pressed && state->released()) released = i;
            }
            return released != none;
        },
        effect_timeout(), kLookAgain);
    tap(keys::kPassthroughToggle);
    ASSERT_TRUE(seen) << "keyboard reports: " << phone().hid_event_count(kKeyboardId) - before << "\n"
                      << road().failure("");
    // Back in mapping mode the tap key touches again.
    std::size_t first = 0;
    ASSERT_TRUE(hold_until_down(keys::kTap, first));
    key_up(keys::kTap);
    EXPECT_TRUE(no_contact_down()) << touches_.summary();
}

TEST_F(RoadTest, FocusLossLiftsAHeldContact) {
    held_through(keys::kPadUp, [&] { return road().focus_main(); });
    const auto back = road().focus_mapping();
    ASSERT_TRUE(back) << back.error();
}

TEST_F(RoadTest, ClosingTheMappingWindowLiftsEverythingAndStopsTheSession) {
    held_through(keys::kPadUp, [&] { return road().close_mapping(); });
    const auto stopped = road().wait_session_stopped();
    ASSERT_TRUE(stopped) << stopped.error();
}

TEST_F(RoadTest, StoppingTheSessionLeavesNoContactDown) {
    // The panel is back in Idle: Start is enabled again.
    const auto started = road().start_session();
    ASSERT_TRUE(started) << started.error();
    touches_.reset();
    const auto playing = play_and_probe();
    ASSERT_TRUE(playing) << playing.error();
    held_through(keys::kTap, [&] { return road().stop_session(); });
}

TEST_F(RoadTest, EveryTouchReportWasWellFormedAndTheProgramExitsCleanly) {
    touches_.update(phone());
    EXPECT_EQ(touches_.malformed(), 0U);
    EXPECT_EQ(touches_.tracker().count_mismatches(), 0U) << touches_.summary();
    const auto code = road().quit();
    ASSERT_TRUE(code.has_value()) << road().failure("the program did not exit after SIGTERM");
    EXPECT_EQ(*code, 0) << road().failure("the exit code");
    EXPECT_NE(road().output().find("exit: stopping workers"), std::string::npos) << road().failure("exit");
}

}  // namespace
}  // namespace vokta::testing::road
