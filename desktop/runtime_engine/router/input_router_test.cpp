#include "desktop/runtime_engine/router/input_router.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/router/testing/router_fixture.hpp"

namespace vokta::runtime_engine::router {
namespace {

using json::Value;
using testing::RouterFixture;
using testing::RouterHarness;
using namespace testing;  // key codes

struct RouteCase {
    const char* label;
    Value channels;
    std::function<void(RouterHarness&)> act;  // the last input decides the route
    const char* route;
    std::size_t reports;  // host reports of the whole scenario
};

TEST(InputRouterTable, EveryDestination) {
    const RouteCase cases[] = {
        {"named key with the pad", {"pad"}, [](RouterHarness& h) { h.key(key_a, true); }, "mapper", 0},
        {"key in keyboard passthrough", {"keyboard"}, [](RouterHarness& h) { h.key(key_a, true); }, "hid", 1},
        {"button in mouse passthrough", {"mouse"}, [](RouterHarness& h) { h.button(left_button, true); }, "hid", 1},
        {"left button with the pad", {"pad"}, [](RouterHarness& h) { h.button(left_button, true); }, "cursor_tap", 0},
        {"right button with the pad", {"pad"}, [](RouterHarness& h) { h.button(right_button, true); }, "mapper", 0},
        {"key without a channel", Value::array(), [](RouterHarness& h) { h.key(key_a, true); }, "consumed", 0},
        {"unknown key in passthrough", {"keyboard"}, [](RouterHarness& h) { h.key(key_unknown, true); }, "consumed", 0},
        {"unknown button in passthrough", {"mouse"}, [](RouterHarness& h) { h.button(7, true); }, "consumed", 0},
        {"repeated button press",
         {"mouse"},
         [](RouterHarness& h) {
             h.button(left_button, true);
             h.button(left_button, true);
         },
         "repeat",
         1},
        {"key held across the keyboard toggle",
         {"pad", "keyboard"},
         [](RouterHarness& h) {
             h.key(key_a, true);
             h.tap_key(key_f11);
             h.key(key_a, false);
         },
         "suppressed",
         1},  // the toggle's all-zero keyboard report only
        {"key after the keyboard toggle",
         {"pad", "keyboard"},
         [](RouterHarness& h) {
             h.tap_key(key_f11);
             h.key(key_a, true);
         },
         "hid",
         2},
        {"keyboard toggle hotkey", {"pad", "keyboard"}, [](RouterHarness& h) { h.key(key_f11, true); }, "toggle", 1},
        {"mouse toggle hotkey", {"pad", "mouse"}, [](RouterHarness& h) { h.key(key_f12, true); }, "toggle", 1},
        {"toggle hotkey without dual use is an ordinary key",
         {"pad"},
         [](RouterHarness& h) { h.key(key_f11, true); },
         "mapper",
         0},
        {"rotate hotkey", {"pad"}, [](RouterHarness& h) { h.key(key_f10, true); }, "rotate", 0},
        {"rotate hotkey release", {"pad"}, [](RouterHarness& h) { h.tap_key(key_f10); }, "consumed", 0},
        {"release never pressed", {"pad"}, [](RouterHarness& h) { h.key(key_a, false); }, "unknown_up", 0},
        {"second left button while the tap is held",
         {"pad"},
         [](RouterHarness& h) {
             h.button(left_button, true);
             h.state_.key_routes.clear();  // the first press's route lost, the tap still down
             h.button(left_button, true);
         },
         "consumed",
         0},
        {"left button while aiming",
         {"pad"},
         [](RouterHarness& h) {
             h.set_aiming(true);
             h.button(left_button, true);
         },
         "mapper",
         0},
        {"button released by its stored route",
         {"mouse"},
         [](RouterHarness& h) {
             h.button(left_button, true);
             h.button(left_button, false);
         },
         "hid",
         2},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.label);
        RouterHarness h;
        h.load(c.channels);
        h.host_->clear();
        c.act(h);
        EXPECT_EQ(h.last_route(), c.route);
        EXPECT_EQ(h.host_->reports(), c.reports);
    }
}

TEST_F(RouterFixture, PassthroughReportsCarryTheUsageAndTheButtonBit) {
    load({"keyboard", "mouse"});
    host_->clear();
    key(key_a, true);
    button(right_button, true);
    button(right_button, false);
    key(key_a, false);
    EXPECT_EQ(host_->keyboard, (std::vector<std::uint64_t>{0x04ULL << 16, 0}));
    ASSERT_EQ(host_->motions.size(), 2U);
    EXPECT_EQ(host_->motions[0].buttons, 2);
    EXPECT_EQ(host_->motions[1].buttons, 0);
    EXPECT_TRUE(state_.key_routes.empty());
}

TEST_F(RouterFixture, CursorTapGoesDownAtThePointerAndLiftsOnRelease) {
    load({"pad"});
    button(left_button, true);
    EXPECT_TRUE(state_.cursor_tap_down);
    ASSERT_EQ(trace().find("value", "down").size(), 1U);
    EXPECT_EQ(trace().find("value", "down")[0], Value::array({50.0, 50.0}));
    button(left_button, false);
    EXPECT_EQ(last_route(), "cursor_tap");
    EXPECT_FALSE(state_.cursor_tap_down);
    EXPECT_EQ(trace().find("pointer", "up").size(), 1U);
}

struct WheelCase {
    const char* label;
    Value channels;
    std::int16_t delta;
    const char* route;
    std::optional<std::int64_t> step;  // the passthrough wheel step sent
};

TEST(InputRouterTable, WheelValuesAndSteps) {
    const WheelCase cases[] = {
        {"one notch forward", {"mouse"}, 120, "hid", 1},
        {"one notch back", {"mouse"}, -120, "hid", -1},
        {"two notches back", {"mouse"}, -240, "hid", -1},
        {"no turn", {"mouse"}, 0, "consumed", std::nullopt},
        {"no mouse channel", Value::array(), 120, "consumed", std::nullopt},
        {"mapping", {"pad"}, 120, "mapper", std::nullopt},
    };
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(c.label);
        RouterHarness h;
        h.load(c.channels);
        h.host_->clear();
        h.wheel(c.delta);
        EXPECT_EQ(h.last_route(), c.route);
        if (c.step) {
            ASSERT_EQ(h.host_->motions.size(), 1U);
            EXPECT_EQ(h.host_->motions[0].motion.wheel, *c.step);
        } else {
            EXPECT_EQ(h.host_->reports(), 0U);
        }
    }
}

TEST_F(RouterFixture, MappedWheelHandsTheMappersMinusOneHundredPerForwardNotch) {
    load({"pad"});
    wheel(120);
    const auto wheels = trace().find("wheel", "");
    ASSERT_EQ(wheels.size(), 1U);
    EXPECT_EQ(wheels[0], Value(-100.0));
}

TEST(InputRouterTable, TraceNames) {
    struct Case {
        engine_bridge::NativeInput input;
        const char* name;
        const char* channel;
    };
    const Case cases[] = {
        {engine_bridge::KeyInput{true, key_a}, "KEYCODE_A", "keyboard"},
        {engine_bridge::KeyInput{true, key_unknown}, "scan:0x007f", "keyboard"},
        {engine_bridge::ButtonInput{7, true}, "button7", "mouse"},
        {engine_bridge::ButtonInput{right_button, true}, "BUTTON_SECONDARY", "mouse"},
        {engine_bridge::WheelInput{120}, "wheel", "mouse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RouterHarness h;
        h.load({"pad"});
        h.input(c.input);
        ASSERT_FALSE(h.trace().inputs.empty());
        EXPECT_EQ(h.trace().inputs.back().name, c.name);
        EXPECT_EQ(h.trace().inputs.back().channel, c.channel);
    }
    EXPECT_EQ(key_trace_name(nullptr, 0xE01D), "scan:0xe01d");
    EXPECT_EQ(key_trace_name(nullptr, 0x1E), "scan:0x001e");
}

TEST_F(RouterFixture, StalePointerSampleIsCountedNotUsed) {
    load({"pad"});
    ASSERT_EQ(state_.motion_owner, MotionOwner::cursor);
    const std::uint64_t minimum = state_.min_motion_revision;
    ASSERT_GT(minimum, 0U);
    button(right_button, true, engine_bridge::PointerSample{10, 20, minimum - 1});
    EXPECT_EQ(state_.pointer, (PercentPoint{50, 50}));
    EXPECT_EQ(state_.stats.stale_samples, 1U);
    button(right_button, false, engine_bridge::PointerSample{10, 20, minimum});
    EXPECT_EQ(state_.pointer, (PercentPoint{10, 20}));
    EXPECT_EQ(state_.stats.stale_samples, 1U);
}

TEST_F(RouterFixture, RotateHotkeyTurnsUnlessAnOrientationIsForced) {
    load({"pad"});
    state_.orientation = ScreenOrientation::portrait;
    tap_key(key_f10);
    EXPECT_EQ(state_.orientation, ScreenOrientation::landscape_right);
    state_.forced_orientation = ScreenOrientation::portrait;
    key(key_f10, true);
    EXPECT_EQ(last_route(), "rotate");
    EXPECT_EQ(state_.orientation, ScreenOrientation::landscape_right);
}

TEST(InputRouterTable, EventsFlushMotionOrComeBack) {
    using namespace engine_bridge::events;
    struct Case {
        const char* label;
        engine_bridge::EngineInputEvent event;
        bool flushes;
        bool follow_up;
    };
    const Case cases[] = {
        {"frame", SetFrame{}, true, false},
        {"display", SetDisplay{}, true, false},
        {"rotation", ApplyRotation{90, 1080, 2400}, true, false},
        {"display output", SetDisplayOutput{true}, true, false},
        {"topology release", ReleaseTopology{"x"}, true, false},
        {"capture state", CaptureState{}, false, false},
        {"trails", SetTrails{true}, false, true},
        {"io log", IoLogChanged{}, false, true},
        {"hid session", HidSessionChanged{}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RouterHarness h;
        h.load({"mouse"});
        h.motion(4, 0);
        const auto kind = engine_bridge::event_kind(c.event);
        const auto back = h.feed(c.event);
        EXPECT_EQ(h.state_.pending_motion.has_value(), !c.flushes);
        ASSERT_EQ(back.has_value(), c.follow_up);
        if (back) {
            EXPECT_EQ(engine_bridge::event_kind(*back), kind);
        }
    }
}

}  // namespace
}  // namespace vokta::runtime_engine::router
