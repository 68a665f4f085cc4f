#include "desktop/runtime_engine/engine/engine.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/log/testing.hpp"
#include "desktop/runtime_engine/context/testing/context_fixture.hpp"
#include "desktop/runtime_engine/engine/pointer_mailbox.hpp"
#include "desktop/runtime_engine/engine/testing/profile_builders.hpp"

namespace vokta::runtime_engine::engine {
namespace {

using context::testing::Bytes;
using context::testing::touch;
using json::Value;
using testing::free_look;
using testing::payload;
using testing::recoil;
using testing::scene;
using testing::tap;

const Bytes down50 = touch(true, 0, 16384, 16384, 1);
const Bytes up50 = touch(false, 0, 16384, 16384, 0);

class EngineTest : public ::testing::Test {
protected:
    void release(const std::string& name, bool is_mouse) {
        engine_->forget_held(name, is_mouse);
        engine_->dispatch_key(name, false);
    }
    [[nodiscard]] std::vector<Bytes> reports() const { return clock_.sink->touch_reports(); }

    context::testing::EngineClock clock_;
    std::shared_ptr<Engine> engine_ = Engine::create(clock_.rt, clock_.sink, clock_.table_options());
};

TEST_F(EngineTest, PressKeyDrivesTheTapMapperInEveryMode) {
    struct Case {
        std::string mode;
        double hold;
        std::vector<Bytes> expected;
    };
    const std::vector<Case> cases = {
        {"Sync", 150, {down50, up50}},
        {"Interval", 150, {down50, up50, down50, up50}},
        {"SingleOnDown", 150, {down50, up50}},
        {"Single", 150, {down50, up50}},
        {"Single", 301, {}},
        {"Long", 400, {down50, up50}},
        {"Long", 299, {}},
    };
    double t = 1000;
    for (const Case& c : cases) {
        engine_->load(payload(Value::array({scene("s", "Main", Value::array({tap("KEYCODE_Q", c.mode)}))})));
        clock_.sink->clear_calls();
        clock_.run_to(t);
        engine_->press_key("KEYCODE_Q", false);
        for (double step = t; step <= t + c.hold; step += 1) {
            clock_.run_to(step);
        }
        release("KEYCODE_Q", false);
        for (double step = t + c.hold; step <= t + 1000; step += 1) {
            clock_.run_to(step);
        }
        EXPECT_EQ(reports(), c.expected) << c.mode << " held " << c.hold;
        t += 2000;
    }
}

TEST_F(EngineTest, LoadTakesDefaultsAndClampsTheRandomOffset) {
    engine_->load(payload(Value::array({scene("s", "Main", Value::array())}), Value{{"deviceWidth", 1280}}));
    const Engine::Snapshot snap = engine_->snapshot();
    EXPECT_EQ(snap.width, 1280);
    EXPECT_EQ(snap.height, 1920);
    EXPECT_EQ(snap.short_side, 1280);

    struct Case {
        Value scene_fields;
        Value global;
        bool enabled;
        double amount;
    };
    const std::vector<Case> cases = {
        {Value{{"randomOffset", 9}}, Value::object(), false, 5},
        {Value{{"randomOffset", -1}}, Value::object(), false, 0},
        {Value::object(), Value::object(), false, 0.5},
        {Value{{"enableRandomOffset", false}}, Value{{"enableRandomOffset", true}, {"randomOffset", 2}}, false, 2},
        {Value::object(), Value{{"enableRandomOffset", true}}, true, 0.5},
    };
    for (const Case& c : cases) {
        Value s = scene("s", "Main", Value::array());
        for (const auto& [key, value] : c.scene_fields.items()) {
            s[key] = value;
        }
        engine_->load(payload(Value::array({s}), Value{{"globalSettings", c.global}}));
        EXPECT_EQ(engine_->random_offset().enabled, c.enabled) << c.scene_fields;
        EXPECT_EQ(engine_->random_offset().amount, c.amount) << c.scene_fields;
    }
}

TEST_F(EngineTest, LoadPicksTheSceneAndTheIosMode) {
    const Value scenes = Value::array({scene("a", "First", Value::array()), scene("b", "Second", Value::array())});
    struct Case {
        Value extra;
        std::string scene;
        bool ios;
    };
    const std::vector<Case> cases = {
        {Value{{"activeSceneId", "b"}}, "Second", false},
        {Value{{"activeSceneId", "zz"}}, "First", false},
        {Value{{"globalSettings", Value{{"targetPlatform", "iOS"}}}}, "First", false},
        {Value{{"globalSettings", Value{{"targetPlatform", "ios"}}}}, "First", true},
    };
    for (const Case& c : cases) {
        engine_->load(payload(scenes, c.extra));
        EXPECT_EQ(engine_->snapshot().scene, c.scene) << c.extra;
        EXPECT_EQ(engine_->fingers()->try_borrow()->ios_mode(), c.ios) << c.extra;
    }
    engine_->load(payload(Value::array()));
    EXPECT_FALSE(engine_->snapshot().scene.has_value());
}

TEST_F(EngineTest, BuiltSceneShowsBindingsTriggersAndHooks) {
    std::vector<std::optional<RecoilLevel>> heard;
    engine_->set_recoil_listener([&](const std::optional<RecoilLevel>& l) { heard.push_back(l); });
    EXPECT_EQ(heard, (std::vector<std::optional<RecoilLevel>>{std::nullopt}));
    heard.clear();
    engine_->load(payload(Value::array({scene("s", "Main",
                                              Value::array({tap("KEYCODE_Q", "Sync"), tap("KEYCODE_Q", "SingleOnDown"),
                                                            recoil(Value::array({3, 0, 0}), Value::array(), 15),
                                                            free_look(false), Value{{"x", 1}}}))})));
    const Engine::Snapshot snap = engine_->snapshot();
    ASSERT_EQ(snap.mappers.size(), 4U);
    EXPECT_EQ(snap.bindings.at("KEYCODE_Q").size(), 2U);
    EXPECT_EQ(snap.bindings.at("BUTTON_PRIMARY").size(), 1U);
    EXPECT_EQ(snap.bindings.at("BUTTON_SECONDARY").size(), 1U);
    EXPECT_EQ(snap.mappers[0].trigger, nullptr);
    EXPECT_NE(snap.mappers[2].trigger, nullptr);
    EXPECT_EQ(snap.next_mapper_id, 5U);
    EXPECT_EQ(heard, (std::vector<std::optional<RecoilLevel>>{RecoilLevel{1, 2, 0, 15}, RecoilLevel{1, 2, 0, 15}}));
    EXPECT_EQ(json::to_string(recoil_level_json(snap.recoil)), R"({"index":1,"size":2,"level":0,"frequency":15})");
    EXPECT_EQ(json::to_string(recoil_level_json(std::nullopt)), "null");
    EXPECT_TRUE(engine_->hooks()->set_recoil_level.installed());
    EXPECT_FALSE(engine_->hooks()->aiming_active.installed());

    engine_->hooks()->set_recoil_level.call(0);
    EXPECT_EQ(heard.back(), (RecoilLevel{0, 2, 3, 15}));
    engine_->hooks()->set_recoil_level.call(2);
    EXPECT_EQ(heard.size(), 3U);
    engine_->hooks()->set_recoil_level.call(1);

    // Both mappings bound to Q get the press, in binding order; the recoil level key goes
    // through its trigger.
    engine_->press_key("KEYCODE_Q", false);
    EXPECT_EQ(engine_->fingers()->try_borrow()->down_count(), 2U);
    engine_->press_key("KEYCODE_R", false);
    EXPECT_EQ(heard.back(), (RecoilLevel{0, 2, 3, 15}));
    engine_->hooks()->set_recoil_level.call(1);

    // Ids keep growing across loads; dropping empties the per-scene hooks.
    engine_->load(payload(Value::array({scene("s", "Main", Value::array({tap("KEYCODE_Q", "Sync")}))})));
    EXPECT_EQ(engine_->snapshot().next_mapper_id, 6U);
    EXPECT_FALSE(engine_->hooks()->set_recoil_level.installed());
    EXPECT_EQ(heard.back(), std::nullopt);
}

class SlotTrace final : public context::IoTraceRecorder {
public:
    std::vector<std::string> events;
    bool enabled() const override { return true; }
    void record_touch(std::string name, std::uint64_t owner, Value fields) override {
        events.push_back(name + " " + std::to_string(owner) + " " + json::to_string(fields));
    }
};

TEST_F(EngineTest, AimingMappingsPinSlotPairsUntilTheTableRunsOut) {
    log::testing::CapturedLog log;
    auto trace = std::make_shared<SlotTrace>();
    engine_->set_trace_recorder(trace);
    Value mappings = Value::array();
    for (int i = 0; i < 6; ++i) {
        mappings.push_back(Value{{"mappingType", "Aiming"}});
    }
    engine_->load(payload(Value::array({scene("s", "Main", mappings)})));
    ASSERT_EQ(trace->events.size(), 6U);
    EXPECT_EQ(trace->events[0], R"(slot_reservation 1 {"mapping":"Aiming","tier":"Pinned","slots":[0,1]})");
    EXPECT_EQ(trace->events[4], R"(slot_reservation 5 {"mapping":"Aiming","tier":"Pinned","slots":[8,9]})");
    EXPECT_EQ(trace->events[5], R"(slot_reservation 6 {"mapping":"Aiming","tier":"Pinned","slots":[]})");
    const auto warnings = log.find_all("aiming could not pin a full contact-slot pair");
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_EQ(warnings[0].target, "vokta_lib::runtime_engine::engine");
}

TEST_F(EngineTest, SceneSwitchRules) {
    std::vector<bool> aiming;
    engine_->set_aiming_listener([&](bool on) { aiming.push_back(on); });
    const Value scenes = Value::array({scene("a", "Main", Value::array({tap("KEYCODE_Q", "Sync")})),
                                       scene("b", "Car", Value::array({tap("KEYCODE_W", "Sync")})),
                                       scene("c", "Car", Value::array({tap("KEYCODE_E", "Sync")}))});
    engine_->switch_scene("Car");  // nothing loaded
    EXPECT_FALSE(engine_->snapshot().scene.has_value());
    engine_->load(payload(scenes));
    engine_->press_key("KEYCODE_Q", false);
    engine_->switch_scene("Main");  // its own name: the held contact stays
    EXPECT_EQ(engine_->fingers()->try_borrow()->down_count(), 1U);
    engine_->switch_scene("Nowhere");
    EXPECT_EQ(engine_->snapshot().scene, "Main");

    engine_->hooks()->aiming_state_changed.call(true);
    engine_->switch_scene("Car");
    EXPECT_EQ(engine_->snapshot().scene, "Car");
    EXPECT_TRUE(engine_->snapshot().bindings.contains("KEYCODE_W"));
    EXPECT_EQ(engine_->fingers()->try_borrow()->down_count(), 0U);
    EXPECT_EQ(aiming, (std::vector<bool>{true, false}));
    EXPECT_FALSE(engine_->aiming_active());

    engine_->hooks()->aiming_state_changed.call(true);
    engine_->load(payload(scenes));
    EXPECT_EQ(aiming, (std::vector<bool>{true, false, true, false}));
}

TEST_F(EngineTest, WheelPressesNeedA200MsPause) {
    engine_->load(payload(Value::array({scene("s", "Main", Value::array({tap("BUTTON_SCROLL_UP", "Sync")}))})));
    const std::vector<double> steps = {1000, 1100, 1200, 1500, 1600};
    for (const double t : steps) {
        clock_.run_to(t);
        engine_->wheel(-1);
    }
    // Presses at 1000 and 1500, each going down and straight up.
    EXPECT_EQ(reports(), (std::vector<Bytes>{down50, up50, down50, up50}));
}

TEST_F(EngineTest, WheelStepsTheRecoilLevelOnlyWhileAiming) {
    std::vector<std::optional<RecoilLevel>> heard;
    engine_->load(
        payload(Value::array({scene("s", "Main", Value::array({recoil(Value::array({4, 6}), Value::array(), 15)}))})));
    engine_->set_recoil_listener([&](const std::optional<RecoilLevel>& l) { heard.push_back(l); });
    heard.clear();
    engine_->wheel(-1);
    EXPECT_TRUE(heard.empty());
    engine_->hooks()->aiming_state_changed.call(true);
    engine_->wheel(-1);
    engine_->wheel(1);
    engine_->wheel(1);
    ASSERT_EQ(heard.size(), 3U);
    EXPECT_EQ(heard[0]->index, 0U);
    EXPECT_EQ(heard[1]->index, 2U);
    EXPECT_EQ(heard[2]->index, 1U);
}

TEST_F(EngineTest, ResyncReplaysHeldKeys) {
    engine_->load(payload(
        Value::array({scene("s", "Main", Value::array({tap("KEYCODE_Q", "Sync"), tap("KEYCODE_W", "Sync")}))})));
    engine_->press_key("KEYCODE_Q", false);
    engine_->press_key("KEYCODE_W", false);
    engine_->press_key("KEYCODE_W", false);
    EXPECT_EQ(engine_->snapshot().held_keys, (std::vector<std::string>{"KEYCODE_Q", "KEYCODE_W"}));
    clock_.sink->clear_calls();
    EXPECT_EQ(engine_->resync(), 2U);
    EXPECT_EQ(engine_->fingers()->try_borrow()->down_count(), 2U);
    EXPECT_EQ(engine_->snapshot().held_keys.size(), 2U);
}

TEST_F(EngineTest, ReleaseDeviceResetsOnlyThatDevicesMappers) {
    int begins = 0;
    engine_->load(payload(Value::array(
        {scene("s", "Main", Value::array({tap("KEYCODE_Q", "Sync"), tap("BUTTON_BACK", "Sync"), free_look(true)}))})));
    engine_->hooks()->aiming_active.install([] { return true; });
    engine_->hooks()->begin_free_look.install([&](const context::FreeLookParams& p) {
        ++begins;
        EXPECT_EQ(p.radius_px, 108);
        EXPECT_EQ(p.centre, (context::PixelPoint{270, 960}));
    });
    engine_->press_key("KEYCODE_Q", false);
    engine_->press_key("BUTTON_BACK", true);
    engine_->press_key("BUTTON_SECONDARY", true);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(engine_->fingers()->try_borrow()->down_count(), 2U);

    engine_->release_device(Device::mouse);
    EXPECT_EQ(engine_->fingers()->try_borrow()->down_count(), 1U);
    EXPECT_TRUE(engine_->snapshot().held_buttons.empty());
    EXPECT_EQ(engine_->snapshot().held_keys, (std::vector<std::string>{"KEYCODE_Q"}));
    engine_->release_device(Device::keyboard);
    EXPECT_EQ(engine_->fingers()->try_borrow()->down_count(), 0U);
}

TEST_F(EngineTest, FreeLookWithoutAimingDoesNothingAndButtonNameNeedsTheFullPrefix) {
    int begins = 0;
    engine_->load(payload(Value::array({scene("s", "Main", Value::array({free_look(false), tap("BUTTON", "Sync")}))})));
    engine_->hooks()->begin_free_look.install([&](const context::FreeLookParams&) { ++begins; });
    engine_->press_key("BUTTON_SECONDARY", true);
    EXPECT_EQ(begins, 0);
    engine_->press_key("BUTTON", false);  // the key path: a plain key dispatches unasked
    EXPECT_EQ(reports(), (std::vector<Bytes>{down50}));
}

TEST_F(EngineTest, ReleaseAllAndIosSessionCheck) {
    engine_->load(payload(Value::array({scene("s", "Main", Value::array({tap("KEYCODE_Q", "Sync")}))}),
                          Value{{"globalSettings", Value{{"targetPlatform", "ios"}}}}));
    clock_.sink->set_session(7);
    engine_->press_key("KEYCODE_Q", false);
    EXPECT_EQ(engine_->fingers()->try_borrow()->down_count(), 1U);
    engine_->check_ios_session();
    EXPECT_EQ(engine_->fingers()->try_borrow()->down_count(), 1U);
    clock_.sink->set_session(8);
    engine_->check_ios_session();
    EXPECT_EQ(engine_->fingers()->try_borrow()->down_count(), 0U);
    EXPECT_TRUE(engine_->snapshot().held_keys.empty());
}

TEST_F(EngineTest, CursorContactAndPointerParking) {
    EXPECT_EQ(engine_->cursor_down(50, 50), 0);
    EXPECT_TRUE(engine_->cursor_move(25, 25));
    EXPECT_TRUE(engine_->cursor_up());
    EXPECT_FALSE(engine_->cursor_up());

    engine_->hooks()->pointer_parked.call(120, -3);
    EXPECT_EQ(engine_->pointer(), (context::PixelPoint{120, -3}));
    const MailboxReading mailbox = mapping_pointer_mailbox().take();
    EXPECT_TRUE(mailbox.changed);
    EXPECT_EQ(mailbox.x, 100000U);
    EXPECT_EQ(mailbox.y, 0U);
    std::vector<double> heard;
    engine_->set_pointer_listener([&](double x, double y) { heard = {x, y}; });
    engine_->hooks()->pointer_parked.call(10, 20);
    EXPECT_EQ(heard, (std::vector<double>{10, 20}));
    EXPECT_FALSE(mapping_pointer_mailbox().take().changed);
    ASSERT_NE(mouse_button_by_code(0), nullptr);
}

TEST_F(EngineTest, DroppedEngineLeavesHooksInert) {
    const auto hooks = engine_->hooks();
    engine_->load(payload(Value::array({scene("s", "Main", Value::array({tap("KEYCODE_Q", "SingleOnDown")}))})));
    engine_->press_key("KEYCODE_Q", false);
    engine_.reset();
    hooks->switch_scene.call("Main");
    hooks->route_shortcut.call(rt::KeyEvent{"KEYCODE_Q", "", false}, true);
    clock_.run_to(100);
    EXPECT_EQ(reports(), (std::vector<Bytes>{down50, up50}));
}

}  // namespace
}  // namespace vokta::runtime_engine::engine
