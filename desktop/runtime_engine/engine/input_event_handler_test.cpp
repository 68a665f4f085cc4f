#include "desktop/runtime_engine/engine/input_event_handler.hpp"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

namespace vokta::runtime_engine::engine {
namespace {

using profile::Shortcut;

const std::string A = "KEYCODE_A";
const std::string S = "KEYCODE_S";
const std::string Q = "KEYCODE_Q";
const std::string W = "KEYCODE_W";
const std::string E = "KEYCODE_E";
const std::string SHIFT = "KEYCODE_SHIFT_LEFT";
const std::string CTRL = "KEYCODE_CTRL_LEFT";
const std::string ALT = "KEYCODE_ALT_LEFT";
const std::string PRIMARY = "BUTTON_PRIMARY";

// "+id" for a press, "-id" for a release.
class HandlerTest : public ::testing::Test {
protected:
    void bind(std::vector<Shortcut> shortcuts) {
        for (const Shortcut& s : shortcuts) {
            bound_.insert(profile::shortcut_id(s));
        }
        handler_->try_borrow()->publish_shortcuts(shortcuts);
    }
    void at(double ms) {
        *clock_ = ms;
        rt_->run_due();
    }
    void down(const std::string& key, double ms) {
        at(ms);
        handler_->try_borrow()->key_down(key);
    }
    void up(const std::string& key, double ms) {
        at(ms);
        handler_->try_borrow()->key_up(key);
    }
    void button(const std::string& key, bool pressed) { handler_->try_borrow()->button(key, pressed); }

    std::shared_ptr<double> clock_ = std::make_shared<double>(0.0);
    std::shared_ptr<rt::Rt> rt_ = rt::Rt::create([clock = clock_] { return *clock; }, 1);
    std::unordered_set<std::string> bound_;
    std::vector<std::string> out_;
    std::shared_ptr<HandlerCell> handler_ = InputEventHandler::create(
        [this](const std::string& id) { return bound_.contains(id); },
        [this](const rt::KeyEvent& e, bool pressed) { out_.push_back((pressed ? "+" : "-") + rt::event_id(e)); }, rt_);
};

TEST_F(HandlerTest, SimultaneousPairWithin75Ms) {
    bind({Shortcut{A, S, true}});
    const std::string pair = "+" + profile::shortcut_id(A, S, true);
    down(A, 0);
    down(S, 30);
    at(74);
    EXPECT_TRUE(out_.empty());
    at(75);
    EXPECT_EQ(out_, (std::vector<std::string>{pair}));
    at(200);
    up(S, 300);
    up(A, 310);
    EXPECT_EQ(out_, (std::vector<std::string>{pair, "-" + profile::shortcut_id(A, S, true)}));
}

TEST_F(HandlerTest, PairKeyAloneResolvesPlain) {
    bind({Shortcut{A, S, true}});
    down(A, 0);
    at(75);
    EXPECT_EQ(out_, (std::vector<std::string>{"+" + A}));
    up(A, 500);
    out_.clear();
    down(A, 1000);  // tapped for 30 ms: the press and release both at the release
    up(A, 1030);
    at(1200);
    EXPECT_EQ(out_, (std::vector<std::string>{"+" + A, "-" + A}));
}

TEST_F(HandlerTest, ShiftQueue) {
    bind({Shortcut{Q, SHIFT, false}, Shortcut{W, "", false}});
    const std::string combo = profile::shortcut_id(Q, SHIFT, false);
    down(SHIFT, 0);
    down(Q, 10);
    down(Q, 40);  // auto-repeat: nothing new
    EXPECT_EQ(out_, (std::vector<std::string>{"+" + SHIFT, "+" + combo}));
    down(W, 50);
    EXPECT_EQ(out_.back(), "+" + W);
    up(SHIFT, 60);
    EXPECT_EQ(out_, (std::vector<std::string>{"+" + SHIFT, "+" + combo, "+" + W, "-" + SHIFT, "-" + combo}));
    up(Q, 70);
    EXPECT_EQ(out_.size(), 5U);
}

TEST_F(HandlerTest, CtrlAltOrderRule) {
    bind({Shortcut{Q, CTRL, false}, Shortcut{E, ALT, false}, Shortcut{PRIMARY, CTRL, false}});
    down(CTRL, 0);
    down(ALT, 10);
    down(Q, 20);
    EXPECT_EQ(out_, (std::vector<std::string>{"+" + CTRL, "+" + ALT, "+" + Q}));
    out_.clear();
    button(PRIMARY, true);
    EXPECT_EQ(out_, (std::vector<std::string>{"+" + profile::shortcut_id(PRIMARY, CTRL, false)}));
    button(PRIMARY, false);
    EXPECT_EQ(out_.back(), "-" + profile::shortcut_id(PRIMARY, CTRL, false));
}

TEST_F(HandlerTest, ButtonsPressEveryBoundCombination) {
    bind({Shortcut{PRIMARY, CTRL, false}, Shortcut{PRIMARY, ALT, false}});
    down(CTRL, 0);
    down(ALT, 1);
    out_.clear();
    button(PRIMARY, true);
    EXPECT_EQ(out_, (std::vector<std::string>{"+" + profile::shortcut_id(PRIMARY, CTRL, false),
                                              "+" + profile::shortcut_id(PRIMARY, ALT, false)}));
    bound_.clear();
    out_.clear();
    button("BUTTON_SECONDARY", true);
    EXPECT_TRUE(out_.empty());
}

TEST_F(HandlerTest, ResetForgetsWithoutReleases) {
    bind({Shortcut{A, S, true}});
    down(Q, 0);
    down(A, 1);
    handler_->try_borrow()->reset();
    at(100);
    up(Q, 110);
    EXPECT_EQ(out_, (std::vector<std::string>{"+" + Q}));
    EXPECT_TRUE(handler_->try_borrow()->active_shortcuts().empty());
    down(Q, 120);
    EXPECT_EQ(out_.back(), "+" + Q);
}

}  // namespace
}  // namespace vokta::runtime_engine::engine
