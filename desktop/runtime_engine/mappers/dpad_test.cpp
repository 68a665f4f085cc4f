#include "desktop/runtime_engine/mappers/dpad.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/context/testing/context_fixture.hpp"

namespace vokta::runtime_engine::mappers {
namespace {

using context::testing::Bytes;

const rt::KeyEvent key_w{"KEYCODE_W", "", false};
const rt::KeyEvent key_s{"KEYCODE_S", "", false};
const rt::KeyEvent key_a{"KEYCODE_A", "", false};
const rt::KeyEvent key_d{"KEYCODE_D", "", false};
const rt::KeyEvent key_shift{"KEYCODE_SHIFT_LEFT", "", false};

profile::Shortcut bound(const rt::KeyEvent& key) {
    profile::Shortcut shortcut;
    shortcut.key_name = key.key_name;
    return shortcut;
}

class Trace final : public context::IoTraceRecorder {
public:
    struct Event {
        std::string name;
        json::Value fields;
    };
    std::vector<Event> events;
    bool enabled() const override { return true; }
    void record_touch(std::string name, std::uint64_t /*owner*/, json::Value fields) override {
        events.push_back({std::move(name), std::move(fields)});
    }
    [[nodiscard]] std::vector<json::Value> named(const std::string& name) const {
        std::vector<json::Value> out;
        for (const Event& e : events) {
            if (e.name == name) {
                out.push_back(e.fields);
            }
        }
        return out;
    }
};

// A pad centred at (270, 1440) on 1080 x 1920 with a 108 px radius, 16 ms ticks, a 100 ms
// release delay and plain steps of 1 to 20 px.
class DpadTest : public ::testing::Test {
protected:
    DpadTest() {
        context_.trace_recorder = trace_;
        context_.fingers->try_borrow()->register_owner(owner, fingers::SlotPolicy::sticky);
        config_.position = {25, 75};
        config_.radius = 10;
        config_.frequency = 60;
        config_.release_delay = 100;
        config_.min_step_size = 1;
        config_.max_step_size = 20;
        config_.up = bound(key_w);
        config_.down = bound(key_s);
        config_.left = bound(key_a);
        config_.right = bound(key_d);
    }
    std::shared_ptr<DpadCell> make() { return DpadMapper::create(config_, context_, owner); }
    void press(const std::shared_ptr<DpadCell>& pad, const rt::KeyEvent& key, double at) {
        clock_.run_to(at);
        pad->try_borrow()->on_key_down(key);
    }
    void release(const std::shared_ptr<DpadCell>& pad, const rt::KeyEvent& key, double at) {
        clock_.run_to(at);
        pad->try_borrow()->on_key_up(key);
    }
    [[nodiscard]] std::vector<Bytes> reports() const { return clock_.sink->touch_reports(); }
    [[nodiscard]] std::size_t lifts() const {
        std::size_t n = 0;
        for (const Bytes& r : reports()) {
            n += r[0] == 0 ? 1 : 0;
        }
        return n;
    }
    // Down at 1000, released at 1100, lifted by the release delay at 1200.
    std::shared_ptr<DpadCell> pad_stopped_at_1200() {
        auto pad = make();
        press(pad, key_d, 1000);
        release(pad, key_d, 1100);
        clock_.run_to(1200);
        return pad;
    }

    static constexpr std::uint64_t owner = 1;
    context::testing::EngineClock clock_;
    context::MapperContext context_ = context::testing::make_context(clock_);
    std::shared_ptr<Trace> trace_ = std::make_shared<Trace>();
    profile::DpadMapping config_;
};

TEST_F(DpadTest, TicksFollowTheFrequency) {
    struct Case {
        double frequency;
        std::optional<double> period;
    };
    for (const Case& c : {Case{60, 16}, Case{2000, 1}, Case{0, std::nullopt}}) {
        clock_.sink->clear_calls();
        config_.frequency = c.frequency;
        const auto pad = make();
        press(pad, key_d, 1000);
        ASSERT_EQ(reports().size(), 2U) << c.frequency;  // the contact down and the first tick at once
        if (c.period) {
            clock_.run_to(1000 + *c.period - 0.5);
            EXPECT_EQ(reports().size(), 2U) << c.frequency;
            clock_.run_to(1000 + *c.period);
            EXPECT_EQ(reports().size(), 3U) << c.frequency;
            clock_.run_to(1000 + 2 * *c.period);
            EXPECT_EQ(reports().size(), 4U) << c.frequency;
        } else {
            clock_.run_to(60000);
            EXPECT_EQ(reports().size(), 2U);
            EXPECT_EQ(clock_.rt->next_deadline(), std::nullopt);  // nothing waits to fire
        }
        pad->try_borrow()->shutdown();
    }
}

TEST_F(DpadTest, ContactWalksToTheTargetAndLiftsThereAfterTheDelay) {
    const auto pad = make();
    press(pad, key_d, 1000);
    EXPECT_EQ(reports().front(), context::testing::touch(true, 0, 8192, 24575, 1));
    EXPECT_EQ(pad->try_borrow()->motion().target, (PixelPoint{378, 1440}));
    EXPECT_EQ(trace_->named("dpad_down"), (std::vector<json::Value>{{{"slot", 0},
                                                                     {"dirs", json::Value::array({"R"})},
                                                                     {"radius", 108.0},
                                                                     {"cx", 270.0},
                                                                     {"cy", 1440.0},
                                                                     {"tx", 378.0},
                                                                     {"ty", 1440.0}}}));
    clock_.run_to(1500);
    EXPECT_EQ(pad->try_borrow()->motion().position_now, (PixelPoint{378, 1440}));
    release(pad, key_d, 1600);
    ASSERT_EQ(trace_->named("dpad_stop_scheduled"), (std::vector<json::Value>{{{"releaseDelayMs", 100.0}}}));
    clock_.run_to(1699);
    EXPECT_EQ(lifts(), 0U);
    clock_.run_to(1700);
    EXPECT_EQ(reports().back(), context::testing::touch(false, 0, 11468, 24575, 0));
    EXPECT_EQ(trace_->named("dpad_up"), (std::vector<json::Value>{{{"reason", "release_delay"}}}));
    EXPECT_EQ(clock_.rt->next_deadline(), std::nullopt);
}

TEST_F(DpadTest, PressWithinTheCooldownWaitsTheRestOfIt) {
    const auto pad = pad_stopped_at_1200();
    const std::size_t after_lift = reports().size();
    press(pad, key_d, 1220);
    const std::vector<json::Value> waits = trace_->named("dpad_repress_wait");
    ASSERT_EQ(waits.size(), 1U);
    EXPECT_EQ(waits[0], (json::Value{{"waitMs", 30.0}, {"cooldownMs", 50.0}, {"dirs", json::Value::array({"R"})}}));
    clock_.run_to(1249.5);
    EXPECT_EQ(reports().size(), after_lift);
    clock_.run_to(1250);
    EXPECT_EQ(reports().size(), after_lift + 2);
    EXPECT_TRUE(pad->try_borrow()->motion().down);
}

TEST_F(DpadTest, PressAfterTheWaitRanOutStartsOnlyOnce) {
    const auto pad = pad_stopped_at_1200();
    press(pad, key_d, 1220);
    // The engine loop comes late: the wait is over before its timer ran.
    clock_.monotonic.set(clock_.origin + std::chrono::milliseconds(1260));
    pad->try_borrow()->on_key_down(key_w);
    clock_.run_to(1300);
    EXPECT_EQ(trace_->named("dpad_down").size(), 2U);
    EXPECT_EQ(pad->try_borrow()->motion().down, true);
}

TEST_F(DpadTest, KeysReleasedDuringTheWaitPutNothingDown) {
    const auto pad = pad_stopped_at_1200();
    const std::size_t after_lift = reports().size();
    press(pad, key_d, 1220);
    release(pad, key_d, 1230);
    clock_.run_to(5000);
    EXPECT_EQ(reports().size(), after_lift);
    EXPECT_FALSE(pad->try_borrow()->motion().down);
    EXPECT_EQ(clock_.rt->next_deadline(), std::nullopt);
}

TEST_F(DpadTest, AnyDirectionDuringTheReleaseDelayKeepsTheContact) {
    for (const rt::KeyEvent& again : {key_d, key_w}) {
        clock_.sink->clear_calls();
        trace_->events.clear();
        const auto pad = make();
        press(pad, key_d, 1000);
        release(pad, key_d, 1050);
        press(pad, again, 1100);
        clock_.run_to(3000);
        EXPECT_EQ(lifts(), 0U) << again.key_name;
        EXPECT_FALSE(pad->try_borrow()->stop_scheduled());
        EXPECT_EQ(trace_->named("dpad_down").size(), 1U);
        const json::Value letter = again == key_d ? "R" : "U";
        EXPECT_EQ(trace_->named("dpad_stop_cancelled"),
                  (std::vector<json::Value>{{{"dirs", json::Value::array({letter})}}}));
        pad->try_borrow()->shutdown();
    }
}

TEST_F(DpadTest, HeldKeysSteerTheTargetWithoutLifting) {
    config_.angle = 45;
    const auto pad = make();
    struct Step {
        bool down;
        rt::KeyEvent key;
        PixelPoint target;
    };
    const std::vector<Step> steps = {
        {true, key_w, {270, 1332}},
        {true, key_d, {346, 1364}},  // trunc(cos 45° · 108) = 76 on each axis
        {false, key_w, {378, 1440}},
        {true, key_a, {162, 1440}},  // the newest opposite key wins
    };
    double at = 1000;
    for (const Step& s : steps) {
        if (s.down) {
            press(pad, s.key, at);
        } else {
            release(pad, s.key, at);
        }
        at += 50;
        EXPECT_EQ(pad->try_borrow()->motion().target, s.target) << s.key.key_name;
    }
    EXPECT_EQ(lifts(), 0U);
    EXPECT_EQ(trace_->named("dpad_down").size(), 1U);
}

TEST_F(DpadTest, RadiusKeyTogglesOrFollowsTheHold) {
    struct Case {
        bool enabled, hold;
        std::vector<std::pair<bool, double>> presses;  // key down?, radius afterwards
    };
    const std::vector<Case> cases = {
        {true, false, {{true, 162}, {false, 162}, {true, 108}, {false, 108}}},
        {true, true, {{true, 162}, {true, 162}, {false, 108}}},
        {false, false, {{true, 108}, {false, 108}}},
    };
    for (const Case& c : cases) {
        config_.enable_radius_change = c.enabled;
        config_.hold_to_change_radius = c.hold;
        config_.change_radius_shortcut = bound(key_shift);
        config_.radius_offset_value = 5;  // 54 px
        const auto pad = make();
        for (const auto& [down, radius] : c.presses) {
            if (down) {
                pad->try_borrow()->on_key_down(key_shift);
            } else {
                pad->try_borrow()->on_key_up(key_shift);
            }
            EXPECT_EQ(pad->try_borrow()->motion().radius_now, radius) << c.enabled << c.hold;
        }
    }
}

TEST_F(DpadTest, LateTickIsTraced) {
    const auto pad = make();
    press(pad, key_d, 1000);
    clock_.run_to(1100);
    EXPECT_EQ(trace_->named("dpad_tick_late"),
              (std::vector<json::Value>{{{"intervalMs", 100.0}, {"expectedMs", 16.0}}}));
}

TEST_F(DpadTest, ResetKeepsTheRadiusAndShutdownEndsThePad) {
    config_.enable_radius_change = true;
    config_.change_radius_shortcut = bound(key_shift);
    config_.radius_offset_value = 5;
    const auto pad = make();
    pad->try_borrow()->on_key_down(key_shift);
    press(pad, key_d, 1000);
    pad->try_borrow()->reset();
    EXPECT_EQ(lifts(), 1U);
    EXPECT_EQ(trace_->named("dpad_up"), (std::vector<json::Value>{{{"reason", "reset"}}}));
    EXPECT_TRUE(pad->try_borrow()->motion().held_order.empty());
    EXPECT_EQ(pad->try_borrow()->motion().radius_now, 162);
    press(pad, key_d, 1010);  // no cool-down after a reset
    EXPECT_TRUE(pad->try_borrow()->motion().down);

    pad->try_borrow()->shutdown();
    EXPECT_EQ(lifts(), 2U);
    EXPECT_EQ(pad->try_borrow()->motion().radius_now, 108);
    const std::size_t before = reports().size();
    press(pad, key_d, 2000);
    clock_.run_to(3000);
    EXPECT_EQ(reports().size(), before);
    EXPECT_EQ(clock_.rt->next_deadline(), std::nullopt);
}

TEST_F(DpadTest, HumanLikeWalkSettlesIntoAJitterAroundTheTarget) {
    config_.enable_human_like_movement = true;
    config_.min_step_size = 10;
    config_.max_step_size = 40;
    config_.enable_jitter = true;
    config_.jitter_amplitude = 1;  // 10.8 px
    config_.jitter_period_ms = 100;
    config_.enable_radius_change = true;
    config_.change_radius_shortcut = bound(key_shift);
    config_.radius_offset_value = -10;
    struct Case {
        double radius;
        bool shrink;  // the radius key takes the radius to 0 after the first walk
    };
    // A zero radius puts the target on the origin, where no swing can be built: the contact
    // still settles there rather than on a point of the walk that led back to it.
    for (const Case& c : {Case{10, false}, Case{0, false}, Case{10, true}}) {
        config_.radius = c.radius;
        const auto pad = make();
        press(pad, key_d, 1000);
        clock_.run_to(1500);
        if (c.shrink) {
            press(pad, key_shift, 1500);
            clock_.run_to(2000);
            EXPECT_EQ(pad->try_borrow()->motion().target, (PixelPoint{270, 1440}));
        }
        const PixelPoint target = pad->try_borrow()->motion().target;
        const double from = clock_.ms();
        for (double t = from; t < from + 500; t += 16) {
            clock_.run_to(t);
            const PixelPoint at = pad->try_borrow()->motion().position_now;
            EXPECT_LE(std::abs(at.x - target.x), 3) << c.radius << " @ " << t;
            EXPECT_LE(std::abs(at.y - target.y), 10.8 + 3) << c.radius << " @ " << t;
        }
        pad->try_borrow()->shutdown();
    }
}

}  // namespace
}  // namespace vokta::runtime_engine::mappers
