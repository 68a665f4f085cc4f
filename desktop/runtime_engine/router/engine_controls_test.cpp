#include "desktop/runtime_engine/router/engine_controls.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/runtime_engine/engine/testing/profile_builders.hpp"
#include "desktop/runtime_engine/router/native_capture_request.hpp"
#include "desktop/runtime_engine/router/testing/router_fixture.hpp"

namespace vokta::runtime_engine::router {
namespace {

using json::Value;
using testing::RouterFixture;
using testing::RouterHarness;
using namespace testing;  // key codes

// The core's one aiming mapper; absent when the core has none.
std::optional<context::PixelPoint> aiming_position(RouterHarness& h) {
    const auto aiming = h.state_.core->snapshot().aiming_mappers;
    if (aiming.empty()) {
        return std::nullopt;
    }
    return aiming.front()->try_borrow()->position();
}

struct FlushCase {
    const char* label;
    Value channels;
    std::function<void(RouterHarness&)> arrange;
    std::int64_t dx;
    std::int64_t dy;
    std::optional<engine_bridge::PointerSample> sample;
    bool barrier;
    FlushOutcome outcome;
};

TEST(EngineControlsTable, FlushOutcomePerOwner) {
    const auto nothing = [](RouterHarness&) {};
    const auto aiming = [](RouterHarness& h) {
        const Value aim{{"mappingType", "Aiming"},
                        {"shortcuts", Value::array({Value{{"keyName", "KEYCODE_A"}}})},
                        {"position", Value{{"x", 50}, {"y", 50}}},
                        {"sensitivity", Value{{"x", 1}, {"y", 1}}}};
        h.state_.core->load(
            engine::testing::payload(Value::array({engine::testing::scene("s", "Main", Value::array({aim}))})));
        h.state_.core->hooks()->set_aiming_mode.call(true, std::nullopt);
        EXPECT_TRUE(aiming_position(h).has_value());
        sync_native_capture(h.state_, h.now());
    };
    const FlushCase cases[] = {
        {"nobody owns motion", Value::array(), nothing, 3, 0, std::nullopt, false, FlushOutcome::cleared},
        {"passthrough, paced", {"mouse"}, nothing, 3, 1, std::nullopt, false, FlushOutcome::normal},
        {"passthrough, early", {"mouse"}, nothing, 3, 1, std::nullopt, true, FlushOutcome::barrier},
        {"passthrough nets to nothing", {"mouse"}, nothing, 0, 0, std::nullopt, false, FlushOutcome::zero_net},
        {"aiming", {"pad"}, aiming, 5, -2, std::nullopt, false, FlushOutcome::normal},
        {"aiming without motion", {"pad"}, aiming, 0, 0, std::nullopt, true, FlushOutcome::zero_net},
        {"cursor without a sample", {"pad"}, nothing, 3, 0, std::nullopt, false, FlushOutcome::zero_net},
        {"cursor following a sample",
         {"pad"},
         nothing,
         3,
         0,
         engine_bridge::PointerSample{20, 30, 1000},
         false,
         FlushOutcome::normal},
        {"cursor at the edge",
         {"pad"},
         [](RouterHarness& h) {
             h.state_.settings.cursor_sensitivity = 1.5;
             h.state_.frame_width = 1000;
             h.state_.frame_height = 500;
             set_pointer(h.state_, 100, 50);
         },
         40,
         0,
         std::nullopt,
         false,
         FlushOutcome::zero_net},
    };
    for (const FlushCase& c : cases) {
        SCOPED_TRACE(c.label);
        RouterHarness h;
        h.load(c.channels);
        c.arrange(h);
        const std::optional<context::PixelPoint> aim_before = aiming_position(h);
        h.motion(c.dx, c.dy, 1000, c.sample);
        EXPECT_EQ(flush_motion(h.state_, c.barrier, h.now()), c.outcome);
        EXPECT_FALSE(h.state_.pending_motion.has_value());
        ASSERT_FALSE(h.trace().flushes.empty());
        EXPECT_EQ(h.trace().flushes.back().outcome, flush_outcome_text(c.outcome));
        if (aim_before) {
            // Delivered motion moves the aiming contact by the batch; zero-net leaves it.
            const context::PixelPoint moved{aiming_position(h)->x - aim_before->x,
                                            aiming_position(h)->y - aim_before->y};
            const context::PixelPoint expected = c.outcome == FlushOutcome::normal ? context::PixelPoint{5, -2}
                                                                                   : context::PixelPoint{};
            EXPECT_EQ(moved, expected);
        }
    }
}

TEST_F(RouterFixture, StaleCursorSampleIsZeroNetAndCounted) {
    load({"pad"});
    motion(3, 0, 0, engine_bridge::PointerSample{20, 30, state_.min_motion_revision - 1});
    EXPECT_EQ(flush_motion(state_, false, now()), FlushOutcome::zero_net);
    EXPECT_EQ(state_.stats.stale_snapshots, 1U);
    EXPECT_EQ(state_.pointer, (PercentPoint{50, 50}));
}

TEST_F(RouterFixture, MotionOfOneRevisionCoalescesAndANewRevisionFlushesFirst) {
    load({"mouse"});
    host_->clear();
    motion(2, 1, 7);
    motion(3, -4, 7);
    ASSERT_TRUE(state_.pending_motion.has_value());
    EXPECT_EQ(state_.pending_motion->dx, 5);
    EXPECT_EQ(state_.pending_motion->dy, -3);
    EXPECT_EQ(state_.pending_motion->samples, 2U);
    motion(1, 0, 8);
    ASSERT_EQ(trace().flushes.size(), 1U);
    EXPECT_EQ(trace().flushes[0].reason, "barrier");
    ASSERT_EQ(host_->motions.size(), 1U);
    EXPECT_EQ(host_->motions[0].motion.dx, 5);
    EXPECT_EQ(state_.pending_motion->revision, 8U);
}

TEST(EngineControlsTable, PassthroughKeepsItsFractionalRemainder) {
    struct Case {
        double sensitivity;
        std::vector<std::int64_t> sent;  // dx of each report over two single counts
        double remainder;
    };
    const Case cases[] = {{0.4, {1}, -0.2}, {0.5, {1}, 0.0}, {1.0, {1, 1}, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sensitivity);
        RouterHarness h;
        h.load({"mouse"}, Value{{"passthroughSensitivity", c.sensitivity}});
        h.host_->clear();
        for (int i = 0; i < 2; ++i) {
            h.motion(1, 0);
            flush_motion(h.state_, false, h.now());
            if (i == 0 && c.sensitivity == 0.4) {
                EXPECT_TRUE(h.host_->motions.empty());
                EXPECT_NEAR(h.state_.passthrough_remainder.dx, 0.4, 1e-9);
            }
            if (i == 0 && c.sensitivity == 0.5) {
                EXPECT_NEAR(h.state_.passthrough_remainder.dx, -0.5, 1e-9);
            }
        }
        std::vector<std::int64_t> sent;
        for (const auto& call : h.host_->motions) {
            sent.push_back(call.motion.dx);
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_NEAR(h.state_.passthrough_remainder.dx, c.remainder, 1e-9);
    }
}

struct ScopeCase {
    const char* label;
    engine_bridge::ControlScope scope;
    std::uint8_t reasons;
    bool key_route_kept;
    const char* reason_texts[2];
};

TEST(EngineControlsTable, ControlScopeMouseOrAll) {
    using engine_bridge::ControlReason;
    const ScopeCase cases[] = {
        {"mouse",
         engine_bridge::ControlScope::mouse,
         engine_bridge::reason_bit(ControlReason::capture_off),
         true,
         {"capture_off", nullptr}},
        {"all",
         engine_bridge::ControlScope::all,
         static_cast<std::uint8_t>(engine_bridge::reason_bit(ControlReason::focus_lost) |
                                   engine_bridge::reason_bit(ControlReason::input_fault)),
         false,
         {"focus_lost", "input_fault"}},
    };
    for (const ScopeCase& c : cases) {
        SCOPED_TRACE(c.label);
        RouterHarness h;
        h.load({"keyboard", "mouse"});
        h.key(key_a, true);
        h.button(right_button, true);
        h.motion(5, -5);
        h.host_->clear();
        apply_control(h.state_, {40, c.reasons, c.scope}, h.now());
        const bool all = c.scope == engine_bridge::ControlScope::all;
        EXPECT_EQ(h.state_.barrier_mouse, 40U);
        EXPECT_EQ(h.state_.barrier_all, all ? 40U : 0U);
        EXPECT_EQ(h.state_.stats.cancelled_counts, 10U);
        EXPECT_EQ(h.route_of({InputKind::key, key_a}) != nullptr, c.key_route_kept);
        EXPECT_EQ(h.route_of({InputKind::button, right_button}), nullptr);
        EXPECT_EQ(h.state_.mouse_buttons, 0);
        EXPECT_EQ(h.host_->mouse_reports, (std::vector<Bytes>{Bytes(5, 0)}));
        EXPECT_EQ(h.host_->keyboard, all ? std::vector<std::uint64_t>{0} : std::vector<std::uint64_t>{});
        Value reasons = Value::array();
        for (const char* text : c.reason_texts) {
            if (text != nullptr) {
                reasons.push_back(text);
            }
        }
        const auto cancels = h.trace().events("native_cancel");
        ASSERT_EQ(cancels.size(), 1U);
        EXPECT_EQ(cancels[0],
                  json::map_object({{"scope", all ? "all" : "mouse"}, {"reasons", reasons}, {"cutoff", 40}}));
        EXPECT_EQ(h.trace().find("release", all ? "all" : "mouse").size(), 1U);
    }
}

TEST_F(RouterFixture, ScopeAllLiftsTheTapAndStopsTheAppCursor) {
    load({"pad"});
    ASSERT_TRUE(state_.app_cursor_running);
    button(left_button, true);
    release_scope(state_, true, now());
    EXPECT_FALSE(state_.cursor_tap_down);
    EXPECT_FALSE(state_.app_cursor_running);
    EXPECT_EQ(host_->stops, 1);
    EXPECT_TRUE(state_.key_routes.empty());
}

TEST_F(RouterFixture, KeyboardToggleSuppressesHeldKeys) {
    load({"pad", "keyboard"});
    key(key_a, true);
    ASSERT_EQ(*route_of({InputKind::key, key_a}), KeyRoute(routes::Mapper{"KEYCODE_A"}));
    toggle_mode(state_, ModeSide::keyboard);
    EXPECT_TRUE(state_.keyboard_passthrough);
    EXPECT_EQ(*route_of({InputKind::key, key_a}), KeyRoute(routes::Suppressed{}));
    EXPECT_EQ(trace().find("release", "keyboard").size(), 1U);
    host_->clear();
    key(key_a, false);
    EXPECT_EQ(last_route(), "suppressed");
    EXPECT_EQ(host_->reports(), 0U);
}

TEST_F(RouterFixture, ReleasingNoTapRecordsNothing) {
    load({"pad"});
    trace().clear();
    release_cursor_tap(state_);
    EXPECT_TRUE(trace().entries.empty());
}

TEST_F(RouterFixture, OwnerChangeFromCursorToAimingFlushesAndRebuildsTheGate) {
    load({"pad"});
    ASSERT_EQ(state_.motion_owner, MotionOwner::cursor);
    ASSERT_EQ(host_->specs.back().mode, engine_bridge::CaptureMode::state1);
    motion(2, 2, 1000, engine_bridge::PointerSample{40, 40, 1000});
    trace().clear();
    set_aiming(true);
    sync_native_capture(state_, now());
    ASSERT_EQ(trace().flushes.size(), 1U);
    EXPECT_EQ(trace().flushes[0].reason, "barrier");
    EXPECT_EQ(trace().flushes[0].owner, "cursor");
    EXPECT_EQ(trace().events("native_motion_owner"),
              (std::vector<Value>{json::map_object({{"from", "cursor"}, {"to", "aiming"}})}));
    EXPECT_EQ(state_.motion_owner, MotionOwner::aiming);
    EXPECT_EQ(state_.motion_gate.pace(),
              (rate_gate::Pace{std::chrono::milliseconds(1), std::chrono::microseconds(250)}));
    EXPECT_EQ(host_->specs.back().mode, engine_bridge::CaptureMode::state2);
}

}  // namespace
}  // namespace vokta::runtime_engine::router
