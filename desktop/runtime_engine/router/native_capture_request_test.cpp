#include "desktop/runtime_engine/router/native_capture_request.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/router/testing/router_fixture.hpp"

namespace vokta::runtime_engine::router {
namespace {

using engine_bridge::CaptureMode;
using json::Value;
using testing::RouterFixture;
using testing::RouterHarness;

TEST(NativeCaptureTable, OwnerAndModeByChannels) {
    struct Case {
        const char* label;
        Value channels;
        Value settings;
        MotionOwner owner;
        CaptureMode mode;
    };
    const Case cases[] = {
        {"pad cursor", {"pad"}, nullptr, MotionOwner::cursor, CaptureMode::state1},
        {"mouse only", {"mouse"}, nullptr, MotionOwner::passthrough, CaptureMode::state2},
        {"pad cursor at 1.5", {"pad"}, Value{{"cursorSensitivity", 1.5}}, MotionOwner::cursor, CaptureMode::state2},
        {"mouse passthrough with the pad",
         {"pad", "mouse"},
         Value{{"mouseDefaultMode", "passthrough"}},
         MotionOwner::passthrough,
         CaptureMode::state2},
        {"keyboard only", {"keyboard"}, nullptr, MotionOwner::none, CaptureMode::state1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RouterHarness h;
        h.load(c.channels, c.settings);
        EXPECT_EQ(h.state_.motion_owner, c.owner);
        ASSERT_EQ(h.host_->specs.size(), 1U);
        EXPECT_EQ(h.host_->specs[0].mode, c.mode);
        EXPECT_EQ(h.trace().events("native_capture_request").size(), 1U);
    }
}

TEST_F(RouterFixture, BeforeALoadNothingIsRequestedButAParkMovesThePointer) {
    ui_cell_->try_borrow()->park_request = PercentPoint{120, 30};
    sync_native_capture(state_, now());
    EXPECT_EQ(state_.motion_owner, MotionOwner::none);
    EXPECT_TRUE(host_->specs.empty());
    EXPECT_EQ(state_.pointer, (PercentPoint{100, 30}));
    EXPECT_FALSE(state_.pending_park.has_value());
}

TEST_F(RouterFixture, FrameRatioChangesTheClipAndAskesAgain) {
    load({"pad"});
    feed(engine_bridge::events::SetFrame{1.0, 800, 600, engine_bridge::FrameRectArg{10, 20, 300, 200}});
    feed(engine_bridge::events::SetFrame{2.0, 800, 600, engine_bridge::FrameRectArg{10, 20, 300, 200}});
    ASSERT_EQ(host_->specs.size(), 3U);
    EXPECT_EQ(host_->specs[2].clip, (engine_bridge::ClipRect{20, 40, 600, 400}));
    EXPECT_EQ(host_->specs[2].mode, CaptureMode::state1);
    sync_native_capture(state_, now());
    EXPECT_EQ(host_->specs.size(), 3U);
    EXPECT_EQ(trace().events("native_capture_request").back(),
              json::map_object({{"revision", 103},
                                {"mode", "state1"},
                                {"place", nullptr},
                                {"clip", Value::array({20.0, 40.0, 600.0, 400.0})}}));
}

TEST(NativeCaptureTable, LeavingState2PlacesTheCursorOnlyWhileCaptured) {
    struct Case {
        const char* label;
        bool captured;
        std::optional<PercentPoint> park;
        std::optional<engine_bridge::PercentPoint> place;
    };
    const Case cases[] = {
        {"captured, no park", true, std::nullopt, PercentPoint{50, 50}},
        {"captured, parked", true, PercentPoint{3, 97}, PercentPoint{3, 97}},
        {"not captured", false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RouterHarness h;
        h.load({"pad"}, Value{{"cursorSensitivity", 1.5}});
        ASSERT_EQ(h.host_->specs.back().mode, CaptureMode::state2);
        h.state_.capture_active = c.captured;
        set_pointer(h.state_, 80, 80);
        h.state_.settings.cursor_sensitivity = 1.0;
        h.ui_cell_->try_borrow()->park_request = c.park;
        sync_native_capture(h.state_, h.now());
        ASSERT_EQ(h.host_->specs.size(), 2U);
        EXPECT_EQ(h.host_->specs[1].mode, CaptureMode::state1);
        EXPECT_EQ(h.host_->specs[1].place, c.place);
        EXPECT_EQ(h.state_.min_motion_revision, h.host_->revision);
        EXPECT_FALSE(h.state_.pending_park.has_value());
    }
}

TEST(NativeCaptureTable, EndOfAimingStartsTheAppCursorOnAndroidOnly) {
    const std::pair<bool, int> cases[] = {{false, 1}, {true, 0}};
    for (const auto& [ios, starts] : cases) {
        SCOPED_TRACE(ios);
        RouterHarness h;
        h.load({"pad", "mouse"}, ios ? Value{{"targetPlatform", "ios"}} : Value(nullptr));
        h.set_aiming(true);
        sync_native_capture(h.state_, h.now());
        h.host_->clear();
        h.set_aiming(false);
        sync_native_capture(h.state_, h.now());
        EXPECT_EQ(h.host_->starts, starts);
        EXPECT_TRUE(h.state_.ui_dirty);
    }
}

TEST_F(RouterFixture, RecoilReportsChangeTheEchoOnlyWhenTheyDiffer) {
    const RecoilReport on{RecoilTag::on, {1, 4, 3, 2}};
    struct Step {
        RecoilReport report;
        bool dirty;
    };
    const Step steps[] = {{{RecoilTag::off, {}}, false}, {on, true}, {on, false}, {{RecoilTag::off, {}}, true}};
    for (const Step& step : steps) {
        state_.ui_dirty = false;
        ui_cell_->try_borrow()->recoil = step.report;
        sync_native_capture(state_, now());
        EXPECT_EQ(state_.ui_dirty, step.dirty);
        EXPECT_EQ(ui_cell_->try_borrow()->recoil.tag, RecoilTag::nothing_new);
    }
}

}  // namespace
}  // namespace vokta::runtime_engine::router
