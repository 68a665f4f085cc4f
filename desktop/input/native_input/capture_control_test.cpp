#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/log/testing.hpp"
#include "desktop/input/native_input/worker_fixture.hpp"

namespace vokta::native_input::testing {
namespace {

using engine_bridge::CaptureMode;
using engine_bridge::events::CaptureStateMode;
using platform::RawInputUsage;
using platform::ScreenRect;

constexpr ScreenRect whole_mapping{100, 200, 500, 500};

class Capture : public WorkerFixture {
protected:
    Capture() { begin(); }

    void want() {
        {
            const std::scoped_lock lock(shared.spec_mutex);
            shared.spec.wanted = true;
        }
        state->apply_capture();
    }
};

TEST_F(Capture, TakenOnlyWhenEverythingAllowsIt) {
    struct Case {
        const char* label;
        bool session;
        bool spec;
        bool own_spec;
        bool wanted;
        bool foreground;
        bool captured;
    };
    const std::vector<Case> cases = {
        {"all", true, true, true, true, true, true},
        {"no session", false, true, true, true, true, false},
        {"no spec", true, false, true, true, true, false},
        {"spec of another session", true, true, false, true, true, false},
        {"not wanted", true, true, true, false, true, false},
        {"background", true, true, true, true, false, false},
    };
    for (const auto& c : cases) {
        begin();
        desktop->set_foreground(c.foreground ? mapping_window : other_window);
        state->check_foreground();
        if (c.session) {
            attach();
        }
        if (c.spec) {
            respec({}, c.own_spec ? session_id : session_id + 1);
        }
        {
            const std::scoped_lock lock(shared.spec_mutex);
            shared.spec.wanted = c.wanted;
        }
        state->apply_capture();
        EXPECT_EQ(state->captured(), c.captured) << c.label;
        EXPECT_EQ(block().captured, c.captured) << c.label;
        EXPECT_EQ(desktop->confinement().has_value(), c.captured) << c.label;
        EXPECT_EQ(desktop->registered().contains(RawInputUsage::mouse), c.captured) << c.label;
        state->release_capture();
        target.detach(session_id);
        take();
    }
}

TEST_F(Capture, ApplyAndReleaseTellTheEngine) {
    attach();
    const auto r = respec({.clip = std::nullopt, .place = std::nullopt, .mode = CaptureMode::state2});
    want();
    EXPECT_EQ(desktop->confinement(), whole_mapping);
    EXPECT_TRUE(desktop->exclusive_mouse());
    EXPECT_EQ(desktop->exclusive_window(), mapping_window);
    const auto taken = capture_events();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].revision, r);
    EXPECT_EQ(taken[0].mode, CaptureStateMode::state2);
    EXPECT_TRUE(taken[0].captured);
    EXPECT_EQ(block().mode, 1);
    EXPECT_EQ(shared.mouse_owner, 1u);

    {
        const std::scoped_lock lock(shared.spec_mutex);
        shared.spec.wanted = false;
    }
    state->apply_capture();
    EXPECT_FALSE(desktop->confinement());
    EXPECT_FALSE(desktop->registered().contains(RawInputUsage::mouse));
    EXPECT_EQ(shared.mouse_owner, 0u);
    const auto control = queue->pending_control();
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->has(engine_bridge::ControlReason::capture_off));
    EXPECT_EQ(control->scope, engine_bridge::ControlScope::mouse);
    const auto released = capture_events();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_FALSE(released[0].captured);
    EXPECT_EQ(released[0].revision, r);
    EXPECT_EQ(released[0].mode, CaptureStateMode::released);
    EXPECT_EQ(shared.counters.capture_changes, 2u);
}

TEST_F(Capture, NewFrameInTheSameModeMovesTheConfinementWithoutRegisteringAgain) {
    capture({.clip = engine_bridge::ClipRect{0, 0, 100, 50}, .place = std::nullopt, .mode = CaptureMode::state1});
    EXPECT_EQ(desktop->confinement(), (ScreenRect{100, 200, 200, 250}));
    take();
    const auto r = respec(
        {.clip = engine_bridge::ClipRect{10, 10, 100, 50}, .place = std::nullopt, .mode = CaptureMode::state1});
    EXPECT_EQ(desktop->confinement(), (ScreenRect{110, 210, 210, 260}));
    EXPECT_EQ(desktop->mouse_registrations(), 1);
    EXPECT_FALSE(desktop->exclusive_mouse());
    const auto events = capture_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].revision, r);
    EXPECT_EQ(shared.counters.capture_changes, 1u);
}

TEST_F(Capture, State2ConfinesToTheWholeClientWhateverTheFrame) {
    capture({.clip = engine_bridge::ClipRect{0, 0, 100, 50}, .place = std::nullopt, .mode = CaptureMode::state2});
    EXPECT_EQ(desktop->confinement(), whole_mapping);
}

TEST_F(Capture, DpiOfTheMappingWindowScalesTheFrame) {
    desktop->set_dpi(mapping_window, 144);
    capture({.clip = engine_bridge::ClipRect{0, 0, 300, 150}, .place = std::nullopt, .mode = CaptureMode::state1});
    EXPECT_EQ(desktop->confinement(), (ScreenRect{100, 200, 400, 350}));
    desktop->set_dpi(mapping_window, 96);
    state->on_timer();
    EXPECT_EQ(desktop->confinement(), (ScreenRect{100, 200, 300, 300}));
}

TEST_F(Capture, ParkPointIsUsedWhenLeavingState2Only) {
    desktop->add_window(mapping_window, {{{0, 0}, 101, 101}, 96});
    capture({.clip = std::nullopt, .place = engine_bridge::PercentPoint{50, 50}, .mode = CaptureMode::state2});
    const auto moves_in_state2 = desktop->cursor_moves().size();
    respec({.clip = std::nullopt, .place = engine_bridge::PercentPoint{50, 50}, .mode = CaptureMode::state1});
    const auto moves = desktop->cursor_moves();
    ASSERT_EQ(moves.size(), moves_in_state2 + 1);
    EXPECT_EQ(moves.back(), (platform::ScreenPoint{51, 51}));
    respec({.clip = std::nullopt, .place = engine_bridge::PercentPoint{10, 10}, .mode = CaptureMode::state1});
    EXPECT_EQ(desktop->cursor_moves().size(), moves.size());
    EXPECT_FALSE(target.with_state([](auto& s) { return s.capture_spec->place.has_value(); }));
}

TEST_F(Capture, FocusLossReleasesAndNeedsANewRequest) {
    capture({});
    take();
    focus(other_window);
    EXPECT_FALSE(state->captured());
    EXPECT_FALSE(block().wanted);
    EXPECT_FALSE(desktop->confinement());
    const auto control = queue->pending_control();
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->has(engine_bridge::ControlReason::focus_lost));
    EXPECT_TRUE(control->has(engine_bridge::ControlReason::capture_off));
    EXPECT_EQ(control->scope, engine_bridge::ControlScope::all);
    focus(mapping_window);
    EXPECT_FALSE(state->captured());
}

TEST_F(Capture, RequestInTheBackgroundIsTakenWhenTheWindowComesForward) {
    attach();
    respec({});
    focus(other_window);
    want();
    EXPECT_FALSE(state->captured());
    EXPECT_TRUE(block().wanted);
    focus(mapping_window);
    EXPECT_TRUE(state->captured());
}

TEST_F(Capture, TimerRestoresALostConfinementAndRecentresInState2) {
    capture({.clip = std::nullopt, .place = std::nullopt, .mode = CaptureMode::state2});
    desktop->drop_confinement();
    desktop->set_cursor_position({101, 201});
    state->on_timer();
    EXPECT_EQ(desktop->confinement(), whole_mapping);
    EXPECT_EQ(desktop->cursor(), (platform::ScreenPoint{300, 350}));
}

TEST_F(Capture, RegistrationFailureClearsTheRequestAndKeepsTheError) {
    log::testing::CapturedLog log;
    desktop->fail_mouse_registration(true);
    capture({});
    EXPECT_FALSE(state->captured());
    EXPECT_FALSE(desktop->confinement());
    const auto b = block();
    EXPECT_FALSE(b.wanted);
    EXPECT_THAT(b.last_error, ::testing::StartsWith("register_raw_input_failed(usage=0x2): "));
    EXPECT_TRUE(log.find("native input capture failed: " + b.last_error));
}

TEST_F(Capture, RefusedCaptureEventReleases) {
    attach();
    respec({});
    queue->close();
    want();
    EXPECT_FALSE(state->captured());
    EXPECT_FALSE(desktop->confinement());
}

TEST_F(Capture, StaleWorkerTouchesNothing) {
    capture({});
    const auto confinement = desktop->confinement();
    shared.current_generation = 2;
    focus(other_window);
    EXPECT_TRUE(state->captured());
    EXPECT_EQ(desktop->confinement(), confinement);
}

}  // namespace
}  // namespace vokta::native_input::testing
