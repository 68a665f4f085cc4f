// Direction pads, swipes and macros reached through the engine's binding table and triggers.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/context/testing/context_fixture.hpp"
#include "desktop/runtime_engine/engine/engine.hpp"
#include "desktop/runtime_engine/engine/testing/profile_builders.hpp"

namespace vokta::runtime_engine::engine {
namespace {

using json::Value;
using testing::Contact;
using testing::payload;
using testing::scene;

Value key(const std::string& name) { return Value{{"keyName", name}}; }

Value dpad() {
    return Value{{"mappingType", "Dpad"},
                 {"shortcuts", Value::array({key("KEYCODE_W"), key("KEYCODE_A"), key("KEYCODE_S"), key("KEYCODE_D")})},
                 {"up", key("KEYCODE_W")},
                 {"left", key("KEYCODE_A")},
                 {"down", key("KEYCODE_S")},
                 {"right", key("KEYCODE_D")},
                 {"position", Value{{"x", 20}, {"y", 70}}},
                 {"radius", 10},
                 {"minStepSize", 10},
                 {"maxStepSize", 40},
                 {"frequency", 60},
                 {"releaseDelay", 0}};
}

Value swipe() {
    return Value{{"mappingType", "SimpleSwipe"},
                 {"shortcuts", Value::array({key("KEYCODE_E")})},
                 {"shortcut", key("KEYCODE_E")},
                 {"direction", "FixedToFixed"},
                 {"mode", "Instant"},
                 {"start", Value{{"x", 50}, {"y", 50}}},
                 {"end", Value{{"x", 60}, {"y", 50}}},
                 {"duration", 100}};
}

Value macro() {
    return Value{
        {"mappingType", "Macro"},
        {"shortcuts", Value::array({key("KEYCODE_F")})},
        {"shortcut", key("KEYCODE_F")},
        {"keyDownCommands",
         Value::array({Value{{"commandType", "TapCommand"}, {"position", Value::array({30, 40})}, {"duration", 50}}})}};
}

class EngineKindsTest : public ::testing::Test {
protected:
    EngineKindsTest() {
        clock_.run_to(1000);
        engine_->load(payload(Value::array({scene("s", "Main", Value::array({dpad(), swipe(), macro()}))})));
    }
    void release(const std::string& name) {
        engine_->forget_held(name, false);
        engine_->dispatch_key(name, false);
    }
    // Runs the clock in 1 ms steps and returns every distinct contact list seen on the way, from
    // the first one with a contact down.
    std::vector<std::vector<Contact>> run_for(double ms) {
        std::vector<std::vector<Contact>> seen;
        if (std::vector<Contact> now = testing::contacts(*engine_->fingers()); !now.empty()) {
            seen.push_back(std::move(now));
        }
        const double end = clock_.ms() + ms;
        for (double t = clock_.ms() + 1; t <= end; t += 1) {
            clock_.run_to(t);
            std::vector<Contact> now = testing::contacts(*engine_->fingers());
            if (seen.empty() ? !now.empty() : seen.back() != now) {
                seen.push_back(std::move(now));
            }
        }
        return seen;
    }

    context::testing::EngineClock clock_;
    std::shared_ptr<Engine> engine_ = Engine::create(clock_.rt, clock_.sink, clock_.table_options());
};

TEST_F(EngineKindsTest, DirectionPadHeadsUpWhileHeldAndLiftsOnRelease) {
    engine_->press_key("KEYCODE_W", false);
    const auto held = run_for(300);
    ASSERT_EQ(held.back().size(), 1u);
    const Contact end = held.back().front();
    // Up by the radius, 10 % of the short side, from the centre at (216, 1344).
    EXPECT_NEAR(end.x, 216, 1);
    EXPECT_NEAR(end.y, 1344 - 108, 1);
    release("KEYCODE_W");
    const auto after = run_for(100);
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(after.back().empty());
}

TEST_F(EngineKindsTest, SwipeRunsThroughItsTriggerFromStartToEnd) {
    engine_->press_key("KEYCODE_E", false);
    release("KEYCODE_E");
    const auto seen = run_for(400);
    ASSERT_GE(seen.size(), 3u);
    ASSERT_FALSE(seen.front().empty());
    // From (540, 960) to (648, 960) in 9 px steps, one contact all the way, then lifted.
    for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
        ASSERT_EQ(seen[i].size(), 1u);
        EXPECT_EQ(seen[i].front().y, 960);
        EXPECT_EQ(std::fmod(seen[i].front().x - 540, 9), 0) << seen[i].front().x;
        if (i > 0) {
            EXPECT_GT(seen[i].front().x, seen[i - 1].front().x);
        }
    }
    EXPECT_LE(seen.front().front().x, 549);
    EXPECT_EQ(seen[seen.size() - 2].front().x, 648);
    EXPECT_TRUE(seen.back().empty());
}

TEST_F(EngineKindsTest, MacroPlaysItsKeyDownCommandsThroughItsTrigger) {
    engine_->press_key("KEYCODE_F", false);
    release("KEYCODE_F");
    const auto seen = run_for(400);
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_FALSE(seen.front().empty());
    EXPECT_EQ(seen.front(), (std::vector<Contact>{{seen.front().front().slot, 324, 768}}));
    EXPECT_TRUE(seen.back().empty());
}

TEST_F(EngineKindsTest, UnloadLiftsAHeldDirectionPad) {
    engine_->press_key("KEYCODE_W", false);
    ASSERT_FALSE(run_for(50).back().empty());
    engine_->unload();
    EXPECT_TRUE(testing::contacts(*engine_->fingers()).empty());
}

}  // namespace
}  // namespace vokta::runtime_engine::engine
