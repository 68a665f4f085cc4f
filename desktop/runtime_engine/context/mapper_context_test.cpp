#include "desktop/runtime_engine/context/mapper_context.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/context/testing/context_fixture.hpp"

namespace vokta::runtime_engine::context {
namespace {

using testing::touch;

class RecordingTrace final : public IoTraceRecorder {
public:
    bool on = true;
    std::vector<json::Value> events;
    bool enabled() const override { return on; }
    void record_touch(std::string name, std::uint64_t owner, json::Value fields) override {
        events.push_back(json::Value{{"name", name}, {"owner", owner}, {"fields", fields}});
    }
};

class MapperContextTest : public ::testing::Test {
protected:
    testing::EngineClock clock_;
    MapperContext context_ = testing::make_context(clock_);
};

TEST_F(MapperContextTest, PixelsClampAndBecomePercent) {
    struct Case {
        double x, y;
        PixelPoint percent;
    };
    const std::vector<Case> cases = {
        {-5, 960, {0, 50}}, {2000, 3000, {100, 100}}, {540, 0, {50, 0}}, {270, 480, {25, 25}}};
    for (const Case& c : cases) {
        EXPECT_EQ(context_.to_percent(c.x, c.y), c.percent) << c.x << "," << c.y;
    }
    EXPECT_TRUE(std::isnan(context_.to_percent(std::nan(""), 1).x));
}

TEST_F(MapperContextTest, FingerOperationsReachTheTable) {
    EXPECT_EQ(context_.finger_down(7, -5, 960), 0);
    EXPECT_TRUE(context_.finger_move(7, PixelPoint{2000, 960}, false, no_slot));
    EXPECT_TRUE(context_.finger_up(7, std::nullopt, false, no_slot));
    EXPECT_FALSE(context_.finger_up(7, std::nullopt, false, no_slot));
    EXPECT_EQ(context_.finger_down(7, std::nan(""), 0), no_slot);
    EXPECT_EQ(clock_.sink->touch_reports(),
              (std::vector<testing::Bytes>{touch(true, 0, 0, 16384, 1), touch(true, 0, 32767, 16384, 1),
                                           touch(false, 0, 32767, 16384, 0)}));
    // A busy table refuses instead of waiting.
    auto held = context_.fingers->try_borrow();
    EXPECT_EQ(context_.finger_down(7, 1, 1), no_slot);
}

TEST_F(MapperContextTest, JitterStaysWithinTheOffset) {
    EXPECT_EQ(context_.jitter(100, 200), (PixelPoint{100, 200}));
    EXPECT_DOUBLE_EQ(clock_.rt->random(), 0.28083505005035947);  // nothing drawn while disabled

    *context_.random_offset->try_borrow() = RandomOffsetState{0.5, true};
    for (int i = 0; i < 2000; ++i) {
        const PixelPoint p = context_.jitter(500, 900);
        EXPECT_GE(p.x, 495);
        EXPECT_LE(p.x, 505);
        EXPECT_GE(p.y, 891);
        EXPECT_LE(p.y, 909);
        EXPECT_EQ(p.x, std::trunc(p.x));
    }
}

TEST_F(MapperContextTest, EmptyHooksAnswerEmpty) {
    EXPECT_FALSE(context_.aiming_engaged());
    context_.stop_recoil();
    bool asked = false;
    context_.hooks->aiming_active.install([&] {
        asked = true;
        return true;
    });
    EXPECT_TRUE(context_.aiming_engaged());
    EXPECT_TRUE(asked);
    // A hook may re-enter its own slot: the slot is released before the call.
    context_.hooks->stop_recoil.install([&] { context_.hooks->stop_recoil.empty(); });
    context_.stop_recoil();
    EXPECT_FALSE(context_.hooks->stop_recoil.installed());
}

TEST_F(MapperContextTest, TraceOnlyWhenEnabledAndNonFiniteBecomesNull) {
    auto trace = std::make_shared<RecordingTrace>();
    context_.trace("dpad_up", 3, json::Value{{"reason", "reset"}});
    context_.trace_recorder = trace;
    context_.trace("dpad_tick_late", 3, json::Value{{"intervalMs", std::nan("")}, {"expectedMs", 2.5}});
    trace->on = false;
    context_.trace("dpad_up", 3, json::Value{{"reason", "reset"}});
    ASSERT_EQ(trace->events.size(), 1U);
    EXPECT_EQ(json::to_string(trace->events[0]),
              R"({"name":"dpad_tick_late","owner":3,"fields":{"intervalMs":null,"expectedMs":2.5}})");
}

TEST_F(MapperContextTest, DeferredLiftAndSceneSwitch) {
    ASSERT_EQ(context_.finger_down(4, 540, 960), 0);
    std::vector<std::string> switched;
    context_.hooks->switch_scene.install([&](const std::string& name) { switched.push_back(name); });
    clock_.rt->set_timeout(10, context_.lift_later(4));
    clock_.rt->set_timeout(0, context_.switch_scene_later("Vehicle"));
    clock_.run_to(10);
    EXPECT_EQ(switched, (std::vector<std::string>{"Vehicle"}));
    EXPECT_EQ(context_.fingers->try_borrow()->down_count(), 0U);
}

}  // namespace
}  // namespace vokta::runtime_engine::context
