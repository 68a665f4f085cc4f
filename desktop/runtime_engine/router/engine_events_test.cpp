#include "desktop/runtime_engine/router/engine_events.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/router/native_capture_request.hpp"
#include "desktop/runtime_engine/router/testing/router_fixture.hpp"

namespace vokta::runtime_engine::router {
namespace {

using json::Value;
using testing::RouterFixture;
using testing::RouterHarness;
using namespace testing;  // key codes
using namespace engine_bridge::events;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(EngineEventsTable, ChannelsOfTheLoadedConfiguration) {
    struct Case {
        const char* label;
        Value channels;
        bool pad, keyboard, mouse, keyboard_dual, mouse_dual;
    };
    const Case cases[] = {
        {"pad and keyboard", {"pad", "keyboard"}, true, true, false, true, false},
        {"mouse only", {"mouse"}, false, false, true, false, false},
        {"other entries ignored", Value::array({1, "Pad", "pad", nullptr}), true, false, false, false, false},
        {"not an array", "pad", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RouterHarness h;
        h.load(c.channels);
        const EngineState& s = h.state_;
        EXPECT_EQ(
            (std::array{s.pad_enabled, s.keyboard_enabled, s.mouse_enabled, s.keyboard_dual_use, s.mouse_dual_use}),
            (std::array{c.pad, c.keyboard, c.mouse, c.keyboard_dual, c.mouse_dual}));
        EXPECT_TRUE(s.config_loaded);
        const auto config = h.trace().events("native_config");
        ASSERT_EQ(config.size(), 1U);
        EXPECT_EQ(config[0]["pad"], c.pad);
        EXPECT_EQ(config[0]["pointerUpdateHz"], 125);
        EXPECT_EQ(config[0]["targetPlatform"], "android");
    }
}

TEST_F(RouterFixture, ModesSurviveAReloadUnlessTheirDefaultsChange) {
    load({"pad", "keyboard"});
    tap_key(key_f11);
    ASSERT_TRUE(state_.keyboard_passthrough);
    load({"pad", "keyboard"});
    EXPECT_TRUE(state_.keyboard_passthrough);
    load({"pad"});
    EXPECT_FALSE(state_.keyboard_passthrough);
    load({"pad"}, Value{{"keyboardDefaultMode", "passthrough"}});
    EXPECT_TRUE(state_.keyboard_passthrough);
}

TEST_F(RouterFixture, KeyHeldAcrossALoadIsReleasedSilently) {
    load({"keyboard"});
    key(key_a, true);
    load({"keyboard"});
    host_->clear();
    key(key_a, false);
    EXPECT_EQ(last_route(), "suppressed");
    EXPECT_EQ(host_->reports(), 0U);
}

TEST(EngineEventsTable, AimingParkDefaultsToTrue) {
    struct Case {
        const char* label;
        Value extra;
        bool aiming_park;
    };
    const Case cases[] = {
        {"absent", Value::object(), true},
        {"not a bool", Value{{"aimingPark", "no"}}, true},
        {"false", Value{{"aimingPark", false}}, false},
        {"true", Value{{"aimingPark", true}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RouterHarness h;
        h.state_.aiming_park = !c.aiming_park;
        h.load({"pad"}, nullptr, c.extra);
        EXPECT_EQ(h.state_.aiming_park, c.aiming_park);
    }
}

TEST_F(RouterFixture, PayloadThatIsNoObjectTakesEveryDefault) {
    state_.aiming_park = false;
    feed(Load{nullptr, std::make_shared<Value>(5)});
    EXPECT_TRUE(state_.aiming_park);
    EXPECT_FALSE(state_.pad_enabled || state_.keyboard_enabled || state_.mouse_enabled);
    EXPECT_EQ(state_.settings, engine_bridge::EngineSettings{});
    EXPECT_TRUE(state_.config_loaded);
}

TEST(EngineEventsTable, RateCapRetunesTheAimingGate) {
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    struct Case {
        std::uint32_t cap;
        rate_gate::Pace pace;
        std::int64_t slack_us;
    };
    const Case cases[] = {
        {125, {milliseconds(8), milliseconds(2)}, 2000},
        {500, {milliseconds(2), microseconds(500)}, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        RouterHarness h;
        h.load({"pad"}, Value{{"mouseReportRateCap", c.cap}});
        // A load ends aiming in the core; the gate takes the new cap when aiming begins again.
        h.set_aiming(true);
        sync_native_capture(h.state_, h.now());
        ASSERT_EQ(h.state_.motion_owner, MotionOwner::aiming);
        EXPECT_EQ(h.state_.motion_gate.pace(), c.pace);
        EXPECT_EQ(h.trace().events("native_config").back()["aimingSlackUs"], c.slack_us);
        EXPECT_EQ(h.trace().events("native_config").back()["aimingRateCap"], c.cap);
    }
}

TEST(EngineEventsTable, FrameRatioFallsBackToOne) {
    const std::pair<double, double> cases[] = {{0, 1.0}, {-1, 1.0}, {nan, 1.0}, {2.5, 2.5}};
    for (const auto& [given, stored] : cases) {
        SCOPED_TRACE(given);
        RouterHarness h;
        h.feed(SetFrame{given, 800, 600, engine_bridge::FrameRectArg{1, 2, 3, 4}});
        EXPECT_EQ(h.state_.frame_dpr, stored);
        EXPECT_EQ(h.state_.frame_width, 800);
        EXPECT_EQ(h.state_.frame_rect, (engine_bridge::FrameRectArg{1, 2, 3, 4}));
    }
}

TEST(EngineEventsTable, DisplayMatrixAppliesOnlyWhenItChanges) {
    struct Case {
        const char* label;
        AffineMatrix matrix;
        std::size_t applied;  // orientation re-applied over two identical events
    };
    const Case cases[] = {
        {"finite", {1, 0, 0, 1, 0, 0}, 1},
        {"with NaN", {1, 0, 0, 1, nan, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RouterHarness h;
        h.feed(SetDisplay{engine_bridge::no_orientation, c.matrix});
        h.feed(SetDisplay{engine_bridge::no_orientation, c.matrix});
        EXPECT_EQ(h.trace().events("engine_release_repress").size(), c.applied);
        ASSERT_TRUE(h.state_.display_transform.has_value());
        EXPECT_EQ(h.state_.display_transform->at(0), 1.0);
    }
}

TEST_F(RouterFixture, ForcedOrientationIsAppliedAndClearingItResetsTheEngine) {
    feed(SetDisplay{std::to_underlying(ScreenOrientation::portrait), std::nullopt});
    EXPECT_EQ(state_.orientation, ScreenOrientation::portrait);
    EXPECT_EQ(trace().events("session_forced_orientation").back(), json::map_object({{"orientation", "portrait"}}));
    feed(SetDisplay{engine_bridge::no_orientation, std::nullopt});
    EXPECT_FALSE(state_.forced_orientation.has_value());
    EXPECT_EQ(state_.orientation, ScreenOrientation::portrait);
    EXPECT_EQ(trace().events("session_forced_orientation").back(), json::map_object({{"orientation", nullptr}}));
    EXPECT_EQ(trace().find("mark", "all").size(), 1U);
}

TEST_F(RouterFixture, ClosedDisplayGateStopsTheAppCursorAndIgnoresTopologyReleases) {
    load({"pad"});
    ASSERT_TRUE(state_.app_cursor_running);
    feed(SetDisplayOutput{false});
    EXPECT_FALSE(state_.app_cursor_running);
    EXPECT_EQ(host_->stops, 1);
    EXPECT_EQ(trace().events("session_display_gate").back(), json::map_object({{"allowed", false}}));
    trace().clear();
    feed(ReleaseTopology{"rotation"});
    EXPECT_TRUE(trace().events("session_topology_release").empty());
    feed(SetDisplayOutput{true});
    feed(ReleaseTopology{"rotation"});
    EXPECT_EQ(trace().events("session_topology_release").back(), json::map_object({{"reason", "rotation"}}));
    EXPECT_EQ(trace().events("engine_release_repress").size(), 1U);
}

TEST(EngineEventsTable, CaptureStateRecordsOnlyChanges) {
    struct Case {
        const char* label;
        CaptureState event;
        bool recorded;
    };
    // The engine starts at revision 0, released, not captured.
    const Case cases[] = {
        {"identical", {0, CaptureStateMode::released, false}, false},
        {"new revision only", {3, CaptureStateMode::released, false}, true},
        {"captured in state2", {0, CaptureStateMode::state2, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RouterHarness h;
        h.state_.ui_dirty = false;
        h.feed(c.event);
        EXPECT_EQ(h.trace().events("native_capture_applied").size(), c.recorded ? 1U : 0U);
        EXPECT_EQ(h.state_.ui_dirty, c.recorded);
        EXPECT_EQ(h.state_.capture_revision, c.event.revision);
    }
}

}  // namespace
}  // namespace vokta::runtime_engine::router
