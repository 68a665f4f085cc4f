#include "desktop/runtime_engine/rt/trigger.hpp"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vokta::runtime_engine::rt {
namespace {

using profile::Shortcut;
using profile::TriggerType;

struct Fired {
    std::string key;
    TriggerType type;
    bool pressed;
    double at;
    friend bool operator==(const Fired&, const Fired&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Fired& f) {
        return out << "{" << f.key << " " << static_cast<int>(f.type) << (f.pressed ? " press " : " release ") << f.at
                   << "}";
    }
};

class TriggerTest : public ::testing::Test {
protected:
    std::shared_ptr<double> clock_ = std::make_shared<double>(0.0);
    std::shared_ptr<Rt> rt_ = Rt::create([clock = clock_] { return *clock; }, 1);
    std::vector<Fired> fired_;

    std::shared_ptr<TriggerCell> make(std::vector<Shortcut> shortcuts) {
        return Trigger::register_shortcuts(
            shortcuts,
            [this](const Shortcut& spec, bool pressed) {
                fired_.push_back(Fired{spec.key_name, spec.trigger_type, pressed, *clock_});
            },
            rt_);
    }
    void at(double ms) {
        *clock_ = ms;
        rt_->run_due();
    }
    static void down(const std::shared_ptr<TriggerCell>& cell, const std::string& key) {
        cell->try_borrow()->on_key_down(KeyEvent{key, "", false});
    }
    static void up(const std::shared_ptr<TriggerCell>& cell, const std::string& key) {
        cell->try_borrow()->on_key_up(KeyEvent{key, "", false});
    }
};

TEST_F(TriggerTest, ShortReplaysQuickTapsOnly) {
    const auto trigger = make({Shortcut{"KEYCODE_E", "", false, TriggerType::Short}});
    down(trigger, "KEYCODE_E");
    at(120);
    up(trigger, "KEYCODE_E");
    at(239);
    at(240);
    at(1000);
    down(trigger, "KEYCODE_E");
    at(1300);
    up(trigger, "KEYCODE_E");
    at(2000);
    EXPECT_EQ(fired_, (std::vector<Fired>{{"KEYCODE_E", TriggerType::Short, true, 120},
                                          {"KEYCODE_E", TriggerType::Short, false, 240}}));
}

// The replayed release does not wait for the trigger: a trigger busy as it falls due (the
// engine is inside it, routing another key) must not leave the mapper's key down.
TEST_F(TriggerTest, ShortReplayIsReleasedWhileTheTriggerIsBusy) {
    const auto trigger = make({Shortcut{"KEYCODE_E", "", false, TriggerType::Short}});
    down(trigger, "KEYCODE_E");
    at(100);
    up(trigger, "KEYCODE_E");
    {
        const TriggerCell::Borrow busy = trigger->try_borrow();
        at(200);
    }
    at(1000);
    EXPECT_EQ(fired_, (std::vector<Fired>{{"KEYCODE_E", TriggerType::Short, true, 100},
                                          {"KEYCODE_E", TriggerType::Short, false, 200}}));
}

TEST_F(TriggerTest, LongDeliversAfterThreshold) {
    const auto trigger = make({Shortcut{"KEYCODE_E", "", false, TriggerType::Long}});
    down(trigger, "KEYCODE_E");
    at(299);
    up(trigger, "KEYCODE_E");
    EXPECT_EQ(rt_->timer_count(), 0U);
    at(1000);
    down(trigger, "KEYCODE_E");
    at(1300);
    at(1350);
    up(trigger, "KEYCODE_E");
    EXPECT_EQ(fired_, (std::vector<Fired>{{"KEYCODE_E", TriggerType::Long, true, 1300},
                                          {"KEYCODE_E", TriggerType::Long, false, 1350}}));
}

TEST_F(TriggerTest, SyncAndLongOnOneKeyActApart) {
    const auto trigger = make(
        {Shortcut{"KEYCODE_E", "", false, TriggerType::Sync}, Shortcut{"KEYCODE_E", "", false, TriggerType::Long}});
    down(trigger, "KEYCODE_E");
    at(300);
    at(400);
    up(trigger, "KEYCODE_E");
    EXPECT_EQ(fired_, (std::vector<Fired>{{"KEYCODE_E", TriggerType::Sync, true, 0},
                                          {"KEYCODE_E", TriggerType::Long, true, 300},
                                          {"KEYCODE_E", TriggerType::Sync, false, 400},
                                          {"KEYCODE_E", TriggerType::Long, false, 400}}));
}

TEST_F(TriggerTest, RepeatedPressRestartsTheLongWait) {
    const auto trigger = make({Shortcut{"KEYCODE_E", "", false, TriggerType::Long}});
    down(trigger, "KEYCODE_E");
    at(200);
    down(trigger, "KEYCODE_E");
    at(300);
    EXPECT_TRUE(fired_.empty());
    at(500);
    EXPECT_EQ(fired_, (std::vector<Fired>{{"KEYCODE_E", TriggerType::Long, true, 500}}));
}

TEST_F(TriggerTest, ClearAndShutdownDropPendingWork) {
    const auto trigger = make(
        {Shortcut{"KEYCODE_E", "", false, TriggerType::Long}, Shortcut{"KEYCODE_R", "", false, TriggerType::Short}});
    down(trigger, "KEYCODE_E");
    at(100);
    trigger->try_borrow()->clear();
    at(500);
    up(trigger, "KEYCODE_E");
    EXPECT_TRUE(fired_.empty());

    down(trigger, "KEYCODE_R");
    at(550);
    up(trigger, "KEYCODE_R");
    EXPECT_EQ(trigger->try_borrow()->pending_short_releases(), 1U);
    trigger->try_borrow()->shutdown();
    at(2000);
    down(trigger, "KEYCODE_R");
    up(trigger, "KEYCODE_R");
    EXPECT_EQ(fired_, (std::vector<Fired>{{"KEYCODE_R", TriggerType::Short, true, 550}}));
    EXPECT_TRUE(trigger->try_borrow()->disabled());
}

TEST_F(TriggerTest, DroppedTriggerMakesItsTimersInert) {
    auto trigger = make({Shortcut{"KEYCODE_E", "", false, TriggerType::Long}});
    down(trigger, "KEYCODE_E");
    trigger.reset();
    at(400);
    EXPECT_TRUE(fired_.empty());
}

}  // namespace
}  // namespace vokta::runtime_engine::rt
