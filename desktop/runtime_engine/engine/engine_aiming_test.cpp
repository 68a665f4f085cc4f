#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/context/testing/context_fixture.hpp"
#include "desktop/runtime_engine/engine/engine.hpp"
#include "desktop/runtime_engine/engine/testing/profile_builders.hpp"

namespace vokta::runtime_engine::engine {
namespace {

using context::PixelPoint;
using json::Value;
using testing::Contact;
using testing::free_look;
using testing::payload;
using testing::recoil;
using testing::scene;
using testing::tap;

// Bound to `key`, centred at (x % , 50 %), sensitivity `s`, boundary 20 % of the short side.
Value aiming(const std::string& key, double x = 50, double s = 1) {
    return Value{{"mappingType", "Aiming"},
                 {"shortcuts", Value::array({Value{{"keyName", key}}})},
                 {"shortcut", Value{{"keyName", key}}},
                 {"position", Value{{"x", x}, {"y", 50}}},
                 {"radius", 20},
                 {"hasBoundary", true},
                 {"sensitivity", Value{{"x", s}, {"y", s}}}};
}

class EngineAimingTest : public ::testing::Test {
protected:
    EngineAimingTest() {
        engine_->set_aiming_listener([this](bool on) { heard_.push_back(on); });
        clock_.run_to(1000);
    }
    void tap_key(const std::string& name, bool is_mouse = false) {
        engine_->press_key(name, is_mouse);
        engine_->forget_held(name, is_mouse);
        engine_->dispatch_key(name, false);
    }
    void release(const std::string& name, bool is_mouse) {
        engine_->forget_held(name, is_mouse);
        engine_->dispatch_key(name, false);
    }
    [[nodiscard]] std::vector<Contact> contacts() const { return testing::contacts(*engine_->fingers()); }
    [[nodiscard]] PixelPoint aiming_position(std::size_t index = 0) const {
        return engine_->snapshot().aiming_mappers.at(index)->try_borrow()->position();
    }

    context::testing::EngineClock clock_;
    std::shared_ptr<Engine> engine_ = Engine::create(clock_.rt, clock_.sink, clock_.table_options());
    std::vector<bool> heard_;
};

TEST_F(EngineAimingTest, AimingKeyTogglesOnReleaseAndTheHookEngagesWithAParkPoint) {
    engine_->load(payload(Value::array({scene("s", "Main", Value::array({aiming("KEYCODE_A", 50, 1.5)}))})));
    EXPECT_FALSE(engine_->hooks()->aiming_active.call());
    engine_->press_key("KEYCODE_A", false);
    EXPECT_FALSE(engine_->aiming_active());
    release("KEYCODE_A", false);
    EXPECT_TRUE(engine_->aiming_active());
    EXPECT_TRUE(engine_->hooks()->aiming_active.call());

    engine_->motion(10, -4);
    EXPECT_EQ(contacts(), (std::vector<Contact>{{0, 555, 954}}));

    engine_->hooks()->pointer_parked.call(10, 10);
    tap_key("KEYCODE_A");
    EXPECT_FALSE(engine_->aiming_active());
    EXPECT_TRUE(contacts().empty());
    EXPECT_EQ(engine_->pointer(), (PixelPoint{50, 50}));

    engine_->hooks()->set_aiming_mode.call(true, std::nullopt);
    clock_.run_to(1020);
    engine_->motion(1, 1);
    EXPECT_EQ(contacts(), (std::vector<Contact>{{0, 541.5, 961.5}}));
    engine_->hooks()->set_aiming_mode.call(false, PixelPoint{20, 30});
    EXPECT_EQ(engine_->pointer(), (PixelPoint{20, 30}));
    EXPECT_TRUE(contacts().empty());
    EXPECT_EQ(heard_, (std::vector<bool>{true, false, true, false}));
}

TEST_F(EngineAimingTest, MotionReachesEveryAimingMapperAndTheHooksActOnTheLast) {
    engine_->load(
        payload(Value::array({scene("s", "Main", Value::array({aiming("KEYCODE_A", 25), aiming("KEYCODE_B", 75)}))})));
    tap_key("KEYCODE_A");
    tap_key("KEYCODE_B");
    engine_->motion(10, 0);
    // Each on a slot of its own pinned pair.
    EXPECT_EQ(contacts(), (std::vector<Contact>{{0, 280, 960}, {2, 820, 960}}));
    engine_->hooks()->set_aiming_mode.call(false, std::nullopt);
    EXPECT_EQ(contacts(), (std::vector<Contact>{{0, 280, 960}}));
    engine_->motion(5, 0);
    EXPECT_EQ(contacts(), (std::vector<Contact>{{0, 285, 960}}));
}

TEST_F(EngineAimingTest, SceneSwitchKeepsAimingOnlyWhenTheNewSceneAims) {
    const Value scenes = Value::array({scene("a", "Main", Value::array({aiming("KEYCODE_A")})),
                                       scene("b", "Sniper", Value::array({aiming("KEYCODE_A", 25)})),
                                       scene("c", "Car", Value::array({tap("KEYCODE_W", "Sync")}))});
    struct Case {
        std::string target;
        std::vector<bool> heard;
        std::vector<Contact> after_motion;
    };
    const std::vector<Case> cases = {
        {"Sniper", {true, true}, {{0, 275, 960}}},
        {"Car", {true, false}, {}},
    };
    for (const Case& c : cases) {
        engine_->load(payload(scenes));
        heard_.clear();
        tap_key("KEYCODE_A");
        engine_->motion(5, 0);
        engine_->switch_scene(c.target);
        EXPECT_EQ(heard_, c.heard) << c.target;
        EXPECT_EQ(engine_->aiming_active(), c.heard.back()) << c.target;
        engine_->motion(5, 0);
        EXPECT_EQ(contacts(), c.after_motion) << c.target;
    }

    // Loading ends aiming and does not take it up again.
    engine_->load(payload(scenes));
    heard_.clear();
    tap_key("KEYCODE_A");
    engine_->load(payload(scenes));
    EXPECT_EQ(heard_, (std::vector<bool>{true, false}));
    EXPECT_FALSE(engine_->aiming_active());
    engine_->motion(5, 0);
    EXPECT_TRUE(contacts().empty());
}

// The fire key's drift runs at the level's frequency, clamped to 1..240 steps per second.
TEST_F(EngineAimingTest, RecoilFirePullsTheAimingContactEveryPeriod) {
    struct Case {
        int frequency;
        double period_ms;
    };
    double t = 2000;
    for (const Case& c : {Case{15, 1000.0 / 15}, Case{0, 1000.0}, Case{1000, 1000.0 / 240}}) {
        const std::string label = std::to_string(c.frequency);
        const Value fire = recoil(Value::array({5}), Value::array({c.frequency}), c.frequency);
        engine_->load(payload(Value::array({scene("s", "Main", Value::array({aiming("KEYCODE_A"), fire}))})));
        clock_.run_to(t);
        tap_key("KEYCODE_R");  // off -> the 5 px level
        tap_key("KEYCODE_A");
        engine_->motion(0, 0);
        engine_->press_key("BUTTON_PRIMARY", true);
        EXPECT_EQ(aiming_position().y, 965) << label;
        clock_.run_to(t + c.period_ms - 0.01);
        EXPECT_EQ(aiming_position().y, 965) << label;
        clock_.run_to(t + c.period_ms + 0.01);
        EXPECT_EQ(aiming_position().y, 970) << label;
        clock_.run_to(t + 2 * c.period_ms + 0.01);
        EXPECT_EQ(aiming_position().y, 975) << label;
        release("BUTTON_PRIMARY", true);
        clock_.run_to(t + 10 * c.period_ms);
        EXPECT_EQ(aiming_position().y, 975) << label;
        t += 20000;
    }
}

TEST_F(EngineAimingTest, FreeLookKeyMovesTheContactToItsAreaAndBack) {
    Value look = free_look(false);
    look["exitDelay"] = 100;
    engine_->load(payload(Value::array({scene("s", "Main", Value::array({aiming("KEYCODE_A"), look}))})));
    tap_key("KEYCODE_A");
    engine_->motion(5, 0);
    engine_->press_key("BUTTON_SECONDARY", true);
    EXPECT_TRUE(contacts().empty());
    clock_.run_to(1015);
    EXPECT_EQ(contacts(), (std::vector<Contact>{{0, 270, 960}}));
    clock_.run_to(1100);
    release("BUTTON_SECONDARY", true);
    EXPECT_TRUE(contacts().empty());
    double placed_after = 0;
    for (double t = 1101; t <= 1300 && placed_after == 0; t += 1) {
        clock_.run_to(t);
        placed_after = contacts().empty() ? 0 : t - 1100;
    }
    EXPECT_EQ(placed_after, 115);
    EXPECT_EQ(contacts(), (std::vector<Contact>{{0, 540, 960}}));
}

TEST_F(EngineAimingTest, ReleasingTheMouseResetsAimingButKeepsItOn) {
    engine_->load(payload(Value::array({scene("s", "Main", Value::array({aiming("KEYCODE_A")}))})));
    tap_key("KEYCODE_A");
    engine_->motion(5, 0);
    engine_->release_device(Device::keyboard);
    EXPECT_EQ(contacts(), (std::vector<Contact>{{0, 545, 960}}));
    engine_->release_device(Device::mouse);
    EXPECT_TRUE(contacts().empty());
    EXPECT_TRUE(engine_->aiming_active());
    engine_->motion(5, 0);
    EXPECT_EQ(contacts(), (std::vector<Contact>{{0, 545, 960}}));
}

}  // namespace
}  // namespace vokta::runtime_engine::engine
