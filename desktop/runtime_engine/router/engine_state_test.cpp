#include "desktop/runtime_engine/router/engine_state.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/pointer_cell/pointer_cell.hpp"
#include "desktop/runtime_engine/router/testing/router_fixture.hpp"

namespace vokta::runtime_engine::router {
namespace {

using json::Value;
using testing::Bytes;
using testing::RouterFixture;
using testing::RouterHarness;
using SO = ScreenOrientation;

TEST(EngineStateTable, SetPointerClampsAndPublishes) {
    struct Case {
        double x, y;
        PercentPoint stored;
        std::uint16_t hid_x, hid_y;
    };
    const Case cases[] = {
        {-5, 120, {0, 100}, 0, 32767},
        {25, 75, {25, 75}, 8192, 24575},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        RouterHarness h;
        EXPECT_TRUE(set_pointer(h.state_, c.x, c.y));
        EXPECT_EQ(h.state_.pointer, c.stored);
        EXPECT_EQ(h.state_.core->pointer(), (context::PixelPoint{c.stored.x, c.stored.y}));
        const pointer_cell::PointerReading reading = pointer_cell::shared_pointer_cell()->read();
        EXPECT_EQ(reading.x, c.hid_x);
        EXPECT_EQ(reading.y, c.hid_y);
        EXPECT_FALSE(h.ui_cell_->try_borrow()->park_request.has_value());
        const std::size_t traced = h.trace().find("pointer", "position").size();
        EXPECT_FALSE(set_pointer(h.state_, c.x, c.y));
        EXPECT_EQ(h.trace().find("pointer", "position").size(), traced);
    }
}

TEST_F(RouterFixture, SetPointerMirrorsOnlyWhileTheMirrorFollows) {
    engine_.pointer_ruzadi->try_borrow()->enabled = true;
    set_pointer(state_, 10, 10);
    engine_.pointer_ruzadi->try_borrow()->pressed = true;
    set_pointer(state_, 20, 20);
    EXPECT_EQ(app_->sender->sent.size(), 1U);
}

TEST(EngineStateTable, ReleaseMouseSendsTheNeutralReportOfTheTarget) {
    struct Case {
        const char* label;
        Value channels;
        bool ios;
        std::vector<Bytes> sent;
    };
    const Case cases[] = {
        {"mouse channel off", {"pad"}, false, {}},
        {"android", {"mouse"}, false, {Bytes(5, 0)}},
        {"ios at the pointer", {"mouse"}, true, {Bytes{0, 0xFF, 0x7F, 0x00, 0x00, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RouterHarness h;
        h.load(c.channels, c.ios ? Value{{"targetPlatform", "ios"}} : Value(nullptr));
        h.host_->clear();
        h.state_.pointer = {100, 0};
        h.state_.mouse_buttons = 3;
        h.state_.passthrough_remainder = {0.3, -0.2};
        release_mouse(h.state_);
        EXPECT_EQ(h.host_->mouse_reports, c.sent);
        EXPECT_EQ(h.state_.mouse_buttons, 0);
        EXPECT_EQ(h.state_.passthrough_remainder.dx, 0.0);
    }
}

TEST_F(RouterFixture, SameOrientationWithoutTransformRearmsNothing) {
    state_.ui_dirty = false;
    state_.natural_is_landscape = true;
    apply_orientation(state_, state_.orientation);
    EXPECT_TRUE(trace().events("engine_release_repress").empty());
    EXPECT_TRUE(state_.ui_dirty);
    EXPECT_EQ(state_.orientation_label, SO::portrait);  // landscapeRight on a landscape-natural panel
}

TEST(EngineStateTable, LandscapeLabels) {
    const std::pair<SO, SO> cases[] = {{SO::portrait, SO::landscape_left},
                                       {SO::portrait_inverted, SO::landscape_right},
                                       {SO::landscape_right, SO::portrait},
                                       {SO::landscape_left, SO::portrait_inverted}};
    for (const auto& [orientation, label] : cases) {
        EXPECT_EQ(landscape_label(orientation), label);
    }
}

TEST_F(RouterFixture, AimingStopsTheAppCursorAndTheStartOnlyFormNeverStartsIt) {
    load({"pad"});
    ASSERT_TRUE(state_.app_cursor_running);
    set_aiming(true);
    apply_app_cursor_rule(state_, AppCursorForm::start_only);
    EXPECT_TRUE(state_.app_cursor_running);
    apply_app_cursor_rule(state_, AppCursorForm::full);
    EXPECT_FALSE(state_.app_cursor_running);
    apply_app_cursor_rule(state_, AppCursorForm::start_only);
    EXPECT_FALSE(state_.app_cursor_running);
    EXPECT_EQ(host_->starts, 1);
    EXPECT_EQ(host_->stops, 1);
}

TEST(EngineStateTable, PointerMirrorRule) {
    struct Case {
        const char* label;
        Value channels;
        Value settings;
        bool output_allowed;
        bool enabled;
        bool home_mode;
    };
    const Case cases[] = {
        {"ios phone pointer", {"pad", "mouse"}, Value{{"targetPlatform", "ios"}}, true, true, true},
        {"ios, mouse passing through",
         {"pad", "mouse"},
         Value{{"targetPlatform", "ios"}, {"mouseDefaultMode", "passthrough"}},
         true,
         false,
         true},
        {"ios, output closed", {"pad", "mouse"}, Value{{"targetPlatform", "ios"}}, false, false, true},
        {"android", {"pad", "mouse"}, nullptr, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RouterHarness h;
        h.state_.display_output_allowed = c.output_allowed;
        h.load(c.channels, c.settings);
        const auto mirror = h.engine_.pointer_ruzadi->try_borrow();
        EXPECT_EQ(mirror->enabled, c.enabled);
        EXPECT_EQ(mirror->home_mode, c.home_mode);
        EXPECT_EQ(mirror->home, mirror_home_point);
    }
}

}  // namespace
}  // namespace vokta::runtime_engine::router
